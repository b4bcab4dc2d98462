# SPDX-License-Identifier: MIT
"""Zantivar's machines from Python: run cartridges frame by frame, press buttons, read the
LCD, the memory and the registers, save and load states, hook addresses, and step many
machines together on a pool of threads. See docs/python.md."""

try:
    import numpy as _numpy  # noqa: F401  (the module's arrays are numpy's)
except ModuleNotFoundError as _missing:
    import sys as _sys
    raise ImportError("zantivar needs numpy, which %s (Python %d.%d) lacks; the module is built for "
                      "Debian's /usr/bin/python3 with python3-numpy" %
                      (_sys.executable, _sys.version_info[0], _sys.version_info[1])) from _missing

from ._zantivar import BUTTONS, Batch, Machine, Memory, Registers, __version__

__all__ = ["BUTTONS", "Batch", "Machine", "Memory", "Registers", "__version__"]
