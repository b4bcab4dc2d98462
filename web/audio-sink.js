// SPDX-License-Identifier: MIT
// The audio sink: plays the tone generator's samples that the page posts after each run
// of frames, at the context's rate (65,536 a second), and silence when none are queued.

// More than this many samples queued (a quarter of a second) means the page ran ahead
// of the sound card: the oldest are dropped, so that sound never lags behind the picture.
const MaxQueued = 16384;

class ZantivarSink extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];    // Float32Array blocks, oldest first
    this.offset = 0;     // samples of blocks[0] already played
    this.queued = 0;     // samples in all blocks, less offset
    this.port.onmessage = (event) => this.push(event.data);
  }

  push(block) {
    this.blocks.push(block);
    this.queued += block.length;
    while (this.queued > MaxQueued && this.blocks.length > 1) {
      this.queued -= this.blocks[0].length - this.offset;
      this.blocks.shift();
      this.offset = 0;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.blocks.length > 0) {
      const block = this.blocks[0];
      const n = Math.min(out.length - i, block.length - this.offset);
      out.set(block.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset === block.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, i);
    for (let c = 1; c < outputs[0].length; ++c) outputs[0][c].set(out);
    return true;
  }
}

registerProcessor('zantivar-sink', ZantivarSink);
