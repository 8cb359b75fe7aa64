// The sound, on the audio thread: one LiveEngine (bypass fade, ramps,
// output limiter) per node, prepared for the context's own rate, so the
// filters are tuned to it. The page hands over the compiled engine module
// and the settings to start from; later changes come as messages.
'use strict';

class SonivexProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.channels = o.channels;
    const instance = new WebAssembly.Instance(o.module, {
      wasi_snapshot_preview1: { proc_exit: () => { throw new Error('the engine stopped'); } },
      // The engine allocates only while it is prepared; a grown memory
      // moves the buffers' views.
      env: { emscripten_notify_memory_growth: () => { if (this.buffers) this.mapBuffers(this.frames); } },
    });
    this.x = instance.exports;
    this.x._initialize();
    this.ok = this.x.sonivex_prepare(sampleRate, this.channels) === 1;
    o.parameters.forEach((v, i) => this.x.sonivex_set_parameter(i, v));
    this.x.sonivex_set_bypass(o.bypass ? 1 : 0);
    this.x.sonivex_set_limit(o.limit ? 1 : 0);
    this.mapBuffers();
    this.port.onmessage = (e) => this.message(e.data);
    this.port.postMessage({ type: 'ready', ok: this.ok, rate: sampleRate });
  }

  // Views of the engine's buffers, one quantum long, made again only when
  // the quantum's length or the memory changes: the audio path makes no
  // garbage.
  mapBuffers(frames = 128) {
    this.frames = Math.min(frames, this.x.sonivex_max_frames());
    this.buffers = [0, 1].map((c) => new Float32Array(this.x.memory.buffer, this.x.sonivex_buffer(c), this.frames));
  }

  message(m) {
    switch (m.type) {
      case 'parameter': this.x.sonivex_set_parameter(m.index, m.value); break;
      case 'bypass': this.x.sonivex_set_bypass(m.on ? 1 : 0); break;
      case 'limit': this.x.sonivex_set_limit(m.on ? 1 : 0); break;
      case 'clear-clip': this.x.sonivex_clear_clip(); break;
      case 'reset-clip': this.x.sonivex_reset_clip(); break;
    }
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    const frames = output[0].length;
    if (!this.ok || frames > this.x.sonivex_max_frames()) {
      for (let c = 0; c < output.length; ++c) output[c].fill(0);
      return true;
    }
    if (frames !== this.frames || this.buffers[0].length === 0) this.mapBuffers(frames);
    // A source that has ended (or none yet) is silence: the engine runs on,
    // so its delayed tail still comes out.
    for (let c = 0; c < this.channels; ++c) {
      if (c < input.length) this.buffers[c].set(input[c]);
      else this.buffers[c].fill(0);
    }
    this.x.sonivex_process(frames);
    for (let c = 0; c < output.length; ++c) output[c].set(this.buffers[Math.min(c, this.channels - 1)]);
    const clip = this.x.sonivex_take_clip();
    if (clip >= 0) this.port.postMessage({ type: 'clip', lit: clip === 1 });
    return true;
  }
}

registerProcessor('sonivex', SonivexProcessor);
