// What the worklet costs: the page's own engine module timed in headless
// Chromium's audio worklet (offline renders of the demo clip, against the
// same render through a worklet that only copies), and in Node on the live
// benchmark's signal at its block sizes, beside sonivex-live-bench.
//
//   node --experimental-websocket tests/web/measure_worklet.mjs SITE [LIVE_BENCH] [ROUNDS]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { openPage } from './browser.mjs';

const [site, liveBench, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 11);
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[(s.length - 1) >> 1]; };
const spread = (v) => `median ${median(v).toFixed(2)}, ${Math.min(...v).toFixed(2)} to ${Math.max(...v).toFixed(2)}`;

// ---- in the browser's audio worklet ----
const page = await openPage(site);
await page.load();
const browserRuns = await page.evaluate(`(async () => {
  const bytes = await (await fetch('groove.wav')).arrayBuffer();
  const { decodeWav } = await import('./media.js');
  const wav = decodeWav(bytes);
  const module = await WebAssembly.compile(await (await fetch('sonivex-engine.wasm')).arrayBuffer());
  const copy = URL.createObjectURL(new Blob([\`registerProcessor('copy', class extends AudioWorkletProcessor {
    process(i, o) { for (let c = 0; c < o[0].length; ++c) o[0][c].set(i[0][c] || new Float32Array(o[0][c].length)); return true; } });\`], { type: 'text/javascript' }));
  const once = async (name) => {
    const context = new OfflineAudioContext(2, wav.frames, wav.rate);
    await context.audioWorklet.addModule(name === 'sonivex' ? 'worklet.js' : copy);
    const buffer = new AudioBuffer({ length: wav.frames, numberOfChannels: 2, sampleRate: wav.rate });
    wav.channels.forEach((c, i) => buffer.copyToChannel(c, i));
    const node = new AudioWorkletNode(context, name, { outputChannelCount: [2], channelCount: 2, channelCountMode: 'explicit',
      processorOptions: { module, channels: 2, parameters: [0.3, 0.35, 0.25, 0.5], bypass: false, limit: false } });
    const source = new AudioBufferSourceNode(context, { buffer });
    source.connect(node); node.connect(context.destination); source.start(0);
    const t = performance.now();
    await context.startRendering();
    return (performance.now() - t) * 1000 / Math.ceil(wav.frames / 128);
  };
  await once('sonivex'); await once('copy');
  const runs = { sonivex: [], copy: [] };
  for (let r = 0; r < ${rounds}; ++r) { runs.sonivex.push(await once('sonivex')); runs.copy.push(await once('copy')); }
  return runs;
})()`);
await page.close();
const engineShare = browserRuns.sonivex.map((v, i) => v - browserRuns.copy[i]);

// ---- the same module in Node, on the live benchmark's signal ----
const module = new WebAssembly.Module(readFileSync(join(site, 'sonivex-engine.wasm')));
const rate = 44100;
function wasmRun(block, limit) {
  const x = new WebAssembly.Instance(module, { wasi_snapshot_preview1: { proc_exit: () => {} }, env: { emscripten_notify_memory_growth: () => {} } }).exports;
  x._initialize();
  x.sonivex_prepare(rate, 2);
  [0.7, 0.6, 0.75, 0.5].forEach((v, i) => x.sonivex_set_parameter(i, v));  // techno at volume 0.5, as the benchmark
  x.sonivex_set_limit(limit ? 1 : 0);
  const source = [0, 1].map((c) => Float32Array.from({ length: rate }, (_, i) => {
    const t = i / rate;
    return 0.6 * Math.sin(6.2831853 * (55 + 2 * c) * t) + 0.35 * Math.sin(6.2831853 * (3300 + 1800 * c) * t);
  }));
  const times = [];
  for (let r = 0; r < rounds + 1; ++r) {
    const t = process.hrtime.bigint();
    for (let at = 0; at < rate; at += block) {
      const n = Math.min(block, rate - at);
      const b = [0, 1].map((c) => new Float32Array(x.memory.buffer, x.sonivex_buffer(c), n));
      b[0].set(source[0].subarray(at, at + n));
      b[1].set(source[1].subarray(at, at + n));
      x.sonivex_process(n);
    }
    if (r > 0) times.push(Number(process.hrtime.bigint() - t) / 1e6);  // ms per second of sound
  }
  return times;
}

console.log(`${cpus().length} cores; ${rounds} rounds each`);
console.log(`Chromium worklet, demo clip at 44.1 kHz, per 128-frame quantum (µs): ` +
  `Sonivex ${spread(browserRuns.sonivex)}; a copying worklet ${spread(browserRuns.copy)}; the difference ${spread(engineShare)}`);
for (const block of [64, 128, 256]) {
  const t = wasmRun(block, false);
  console.log(`WebAssembly in Node, blocks of ${block}: ${spread(t)} ms per second of loud stereo (${spread(t.map((v) => v * 1000 * 128 / rate))} µs per 128 frames)`);
}
if (liveBench) {
  const out = execFileSync(liveBench, ['--benchmark_filter=BM_Live/block:(64|256)/limit:0$', `--benchmark_repetitions=${rounds}`,
    '--benchmark_report_aggregates_only=true', '--benchmark_format=json'], { encoding: 'utf8' });
  for (const b of JSON.parse(out).benchmarks.filter((b) => b.aggregate_name === 'median'))
    console.log(`native ${b.run_name}: median ${b.real_time.toFixed(3)} ms per second of loud stereo (${(b.real_time * 1000 * 128 / rate).toFixed(2)} µs per 128 frames)`);
}
