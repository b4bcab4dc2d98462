"""Zantivar's machines from Python: run cartridges frame by frame, press buttons, read the
LCD, the memory and the registers, save and load states, hook addresses, and step many
machines together on a pool of threads. See docs/python.md."""

from ._zantivar import BUTTONS, Batch, Machine, Memory, Registers, __version__

__all__ = ["BUTTONS", "Batch", "Machine", "Memory", "Registers", "__version__"]
