// The page: the panel on its canvas, the visitor's file, the live sound
// through the audio worklet and the offline render for "Download
// processed". Everything happens here, in the visitor's browser: the only
// requests are for this page's own files.
import { decodeWav, fileRate, encodeWav } from './media.js';

// What the page takes: a file up to this size, decoded up to this long
// (the decoded sound and its render are held in memory as 32-bit floats).
const kMaxFileBytes = 512 * 1024 * 1024;
const kMaxSeconds = 30 * 60;
// The rates the engine's filters can be tuned for.
const kLowestRate = 8000;
const kHighestRate = 192000;
const kParameterNames = ['bass', 'exciter', 'stereo', 'volume'];

const $ = (id) => document.getElementById(id);
// The skins: the built-in one, then those the logo button steps through
// (skins/skins.json), each named by its file.
let skinList = [['Built-in', 'builtin.bmp']];
const settings = { values: [0, 0, 0, 0], bypass: false, limit: true };
let panel = null;        // the panel's module
let engineModule = null; // the compiled engine for the worklets
let track = null;        // { name, buffer, rate, note }
let live = null;         // { context, node, source, startedAt, offset, channels }
let position = 0;        // seconds into the track while stopped or paused
let playing = false;
let seeking = false;     // the visitor is dragging the position slider
let drawnAt = -1;

function say(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = !text;
}

function stored(key, fallback) {
  try {
    const v = localStorage.getItem('sonivex.' + key);
    return v === null ? fallback : v;
  } catch (e) {
    return fallback;
  }
}
function store(key, value) {
  try { localStorage.setItem('sonivex.' + key, String(value)); } catch (e) { /* private mode */ }
}

// ---- the panel --------------------------------------------------------

function panelScale() {
  const size = Number(document.querySelector('input[name=size]:checked').value);
  return Math.min(3, Math.max(1, Math.round(size * (window.devicePixelRatio || 1))));
}

function showPanel(force) {
  if (!panel) return;
  const drawn = panel._web_panel_drawn();
  if (!force && drawn === drawnAt) return;
  drawnAt = drawn;
  const w = panel._web_panel_width();
  const h = panel._web_panel_height();
  const canvas = $('panel');
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const size = Number(document.querySelector('input[name=size]:checked').value);
  canvas.style.width = 300 * size + 'px';
  canvas.style.height = 156 * size + 'px';
  const pixels = new Uint8ClampedArray(panel.HEAPU8.buffer, panel._web_panel_rgba(), w * h * 4);
  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels), w, h), 0, 0);
  showReadout();
}

function showReadout() {
  const r = $('readout');
  r.textContent = kParameterNames.map((n, i) => `${n} ${settings.values[i].toFixed(2)}`).join('  ·  ') +
    (settings.bypass ? '  ·  bypassed' : '');
  kParameterNames.forEach((n, i) => { r.dataset[n] = String(settings.values[i]); });
  r.dataset.bypass = String(settings.bypass);
}

// Canvas pixels of a pointer event: the window pixels the panel expects.
function windowPoint(e) {
  const canvas = $('panel');
  const box = canvas.getBoundingClientRect();
  return [(e.clientX - box.left) * canvas.width / box.width, (e.clientY - box.top) * canvas.height / box.height];
}

function tell(message) {
  if (live && live.node) live.node.port.postMessage(message);
}

// The panel's sink: each setting it makes, for the live node and the renders.
function onSink(kind, index, value) {
  if (kind === 0) {
    settings.values[index] = value;
    tell({ type: 'parameter', index, value });
  } else if (kind === 1) {
    settings.bypass = value !== 0;
    tell({ type: 'bypass', on: settings.bypass });
  } else if (kind === 2) {
    tell({ type: 'clear-clip' });
  } else if (kind === 3) {
    tell({ type: 'reset-clip' });
  }
  showReadout();
}

function showAbout() {
  const at = panel.ccall('web_about_rgba', 'number', ['string'], ['/skins/about.bmp']);
  if (!at) return;
  const w = panel._web_about_width();
  const h = panel._web_about_height();
  const canvas = $('about-picture');
  canvas.width = w;
  canvas.height = h;
  const scale = panel._web_panel_width() / 300;
  const size = Number(document.querySelector('input[name=size]:checked').value);
  canvas.style.width = (w / scale) * size + 'px';
  canvas.style.height = (h / scale) * size + 'px';
  const pixels = new Uint8ClampedArray(panel.HEAPU8.buffer, at, w * h * 4);
  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels), w, h), 0, 0);
  const dialog = $('about');
  if (!dialog.open) dialog.showModal();
}

async function startPanel() {
  panel = await SonivexPanel({ onSink, onAbout: () => showAbout() });
  panel.FS.mkdir('/skins');
  panel.FS.mkdir('/own');
  const listed = await fetch('skins.json');
  if (!listed.ok) throw new Error('skins.json: ' + listed.status);
  skinList = skinList.concat((await listed.json()).map((name) => [name.replace(/\.bmp$/, ''), name]));
  const files = skinList.map((s) => s[1]).concat(['about.bmp']);
  await Promise.all(files.map(async (name) => {
    const response = await fetch('skins/' + name);
    if (!response.ok) throw new Error('skins/' + name + ': ' + response.status);
    panel.FS.writeFile('/skins/' + name, new Uint8Array(await response.arrayBuffer()));
  }));
  if (!panel._web_panel_open(panelScale())) throw new Error('the built-in skin cannot be read');
  // The logo button steps through the skins as in the player: the ones
  // beside the built-in.
  for (const [, name] of skinList.slice(1)) panel.ccall('web_panel_add_skin', null, ['string'], ['/skins/' + name]);
  const select = $('skin');
  for (const [label, name] of skinList) select.add(new Option(label, '/skins/' + name));
  const skin = stored('skin', '');
  if (skinList.some((s) => '/skins/' + s[1] === skin)) chooseSkin(skin);
  select.value = currentSkin();
  showPanel(true);

  const canvas = $('panel');
  canvas.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    if (panel._web_panel_press(...windowPoint(e))) canvas.setPointerCapture(e.pointerId);
    afterPanelEvent();
  });
  canvas.addEventListener('pointermove', (e) => {
    panel._web_panel_move(...windowPoint(e));
    afterPanelEvent();
  });
  canvas.addEventListener('pointerup', (e) => {
    if (e.button !== 0) return;
    if (panel._web_panel_release(...windowPoint(e))) canvas.releasePointerCapture(e.pointerId);
    afterPanelEvent();
  });
  canvas.addEventListener('lostpointercapture', () => { panel._web_panel_lose_capture(); afterPanelEvent(); });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // The window's 10 ms timer: the clip light and the preset indicator.
  setInterval(() => { panel._web_panel_tick(); showPanel(false); }, 10);
  $('about').addEventListener('click', () => $('about').close());
  $('about').addEventListener('keydown', () => $('about').close());
}

function currentSkin() {
  return panel.ccall('web_panel_skin', 'string', [], []) || '/skins/builtin.bmp';
}

function afterPanelEvent() {
  showPanel(false);
  const skin = currentSkin();
  if ($('skin').value !== skin && skin.startsWith('/skins/')) {
    $('skin').value = skin;
    store('skin', skin);
  }
}

function chooseSkin(path) {
  const answer = panel.ccall('web_panel_load_skin', 'number', ['string'], [path]);
  if (answer === 2) say('That skin is smaller than the panel needs (512 x 156 pixels): the panel keeps its picture.');
  else if (answer === 0) say(`That file is not a skin Sonivex can read: ${panel.ccall('web_skin_problem', 'string', [], [])}.`);
  showPanel(false);
  return answer === 1;
}

// ---- the sound --------------------------------------------------------

function nodeOptions(channels) {
  return {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [channels],
    channelCount: channels,
    channelCountMode: 'explicit',
    // The front pair as it is, without a browser's down-mix.
    channelInterpretation: 'discrete',
    processorOptions: { module: engineModule, channels, parameters: settings.values.slice(), bypass: settings.bypass, limit: settings.limit },
  };
}

function trackChannels() {
  return Math.min(2, track.buffer.numberOfChannels);
}

// Frames from input to output: the engine's delay, and the limiter's
// look-ahead while it is on, at this rate.
async function latencyAt(rate, channels, limit) {
  const instance = await WebAssembly.instantiate(engineModule, {
    wasi_snapshot_preview1: { proc_exit: () => {} }, env: { emscripten_notify_memory_growth: () => {} },
  });
  const x = instance.exports;
  x._initialize();
  if (x.sonivex_prepare(rate, channels) !== 1) throw new Error('rate');
  return x.sonivex_latency() + (limit ? x.sonivex_lookahead() : 0);
}

// The live context at the track's rate, made once for each rate and
// channel count (two quick presses of Play make one).
let liveMaking = null;
function liveContext() {
  if (!liveMaking) liveMaking = makeLiveContext().finally(() => { liveMaking = null; });
  return liveMaking;
}

async function makeLiveContext() {
  const rate = track.rate;
  const channels = trackChannels();
  if (live && live.context.sampleRate === rate && live.channels === channels) return live;
  if (live) {
    await live.context.close();
    live = null;
  }
  const context = new AudioContext({ sampleRate: rate, latencyHint: 'playback' });
  await context.audioWorklet.addModule('worklet.js');
  const node = new AudioWorkletNode(context, 'sonivex', nodeOptions(channels));
  node.port.onmessage = (e) => {
    if (e.data.type === 'clip') panel._web_panel_note_clip(e.data.lit ? 1 : 0);
    else if (e.data.type === 'ready' && !e.data.ok) say(`Sonivex cannot run at ${e.data.rate} Hz.`);
  };
  node.connect(context.destination);
  live = { context, node, source: null, startedAt: 0, channels };
  return live;
}

function stopSource() {
  if (live && live.source) {
    live.source.onended = null;
    live.source.stop();
    live.source.disconnect();
    live.source = null;
  }
}

async function play() {
  const l = await liveContext();
  stopSource();
  if (position >= track.buffer.duration) position = 0;
  const source = new AudioBufferSourceNode(l.context, { buffer: track.buffer });
  source.connect(l.node);
  source.onended = () => { if (l.source === source) { position = 0; pause(); } };
  if (l.context.state !== 'running') await l.context.resume();
  source.start(0, position);
  l.source = source;
  l.startedAt = l.context.currentTime - position;
  playing = true;
  $('play').textContent = 'Pause';
}

function pause() {
  if (live && playing) position = Math.min(track.buffer.duration, live.context.currentTime - live.startedAt);
  stopSource();
  playing = false;
  $('play').textContent = 'Play';
  showTime();
}

function now() {
  return playing && live ? Math.min(track.buffer.duration, live.context.currentTime - live.startedAt) : position;
}

function clock(s) {
  const m = Math.floor(s / 60);
  return `${m}:${String(Math.floor(s - 60 * m)).padStart(2, '0')}`;
}

function showTime() {
  if (!track) return;
  const t = now();
  $('time').textContent = `${clock(t)} / ${clock(track.buffer.duration)}`;
  if (!seeking) $('seek').value = String(t / track.buffer.duration);
}

// The whole track through the same worklet, faster than real time: the
// input and then the latency's worth of silence, with the latency cut from
// the front, so the result lines up with the file and ends where it ends.
async function renderTrack() {
  const rate = track.rate;
  const channels = trackChannels();
  const latency = await latencyAt(rate, channels, settings.limit);
  const length = track.buffer.length;
  const context = new OfflineAudioContext(channels, length + latency, rate);
  await context.audioWorklet.addModule('worklet.js');
  const node = new AudioWorkletNode(context, 'sonivex', nodeOptions(channels));
  const source = new AudioBufferSourceNode(context, { buffer: track.buffer });
  source.connect(node);
  node.connect(context.destination);
  source.start(0);
  const started = performance.now();
  const rendered = await context.startRendering();
  const seconds = (performance.now() - started) / 1000;
  const out = [];
  for (let c = 0; c < channels; ++c) out.push(rendered.getChannelData(c).subarray(latency, latency + length));
  return { channels: out, rate, seconds, quanta: Math.ceil((length + latency) / 128) };
}

async function download() {
  const button = $('download');
  button.disabled = true;
  $('render-state').textContent = 'Rendering…';
  try {
    const r = await renderTrack();
    const format = $('format').value;
    const blob = encodeWav(r.channels, r.rate, format);
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = track.name.replace(/\.[^.]*$/, '') + '-sonivex.wav';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    $('render-state').textContent = `Done: ${r.seconds.toFixed(2)} s for ${clock(track.buffer.duration)} of sound.`;
    $('render-state').dataset.done = String(Number($('render-state').dataset.done || 0) + 1);
  } catch (e) {
    say('The render failed: ' + e.message);
    $('render-state').textContent = '';
  } finally {
    button.disabled = false;
  }
}

// ---- files ------------------------------------------------------------

async function openBytes(name, bytes) {
  say('');
  const headerRate = fileRate(bytes);
  if (headerRate !== null && (headerRate < kLowestRate || headerRate > kHighestRate)) {
    say(`${name} is at ${headerRate} Hz; Sonivex takes ${kLowestRate} to ${kHighestRate} Hz.`);
    return;
  }
  let note = '';
  let rate = headerRate;
  let buffer = null;
  const wav = decodeWav(bytes);
  if (wav && wav.frames > 0 && wav.frames <= kMaxSeconds * wav.rate) {
    buffer = new AudioBuffer({ length: wav.frames, numberOfChannels: wav.channels.length, sampleRate: wav.rate });
    wav.channels.forEach((c, i) => buffer.copyToChannel(c, i));
  } else if (wav && wav.frames > kMaxSeconds * wav.rate) {
    say(`${name} is ${clock(wav.frames / wav.rate)} long; this page takes up to ${kMaxSeconds / 60} minutes.`);
    return;
  } else {
    // Without a rate in the header, the browser's decoder resamples to the
    // sound device's rate.
    if (rate === null) {
      const probe = new AudioContext();
      rate = probe.sampleRate;
      await probe.close();
      note = ` (decoded at ${rate} Hz, the sound device's rate)`;
    }
    try {
      buffer = await new OfflineAudioContext(1, 1, rate).decodeAudioData(bytes);
    } catch (e) {
      say(`${name} cannot be decoded by this browser: it is not audio, or in a format the browser does not read. Try WAV, FLAC, MP3 or Ogg.`);
      return;
    }
  }
  if (buffer.duration > kMaxSeconds) {
    say(`${name} is ${clock(buffer.duration)} long; this page takes up to ${kMaxSeconds / 60} minutes.`);
    return;
  }
  if (buffer.numberOfChannels > 2) note += ` (${buffer.numberOfChannels} channels: the front pair is played)`;
  pause();
  track = { name, buffer, rate, note };
  position = 0;
  $('track').textContent = `${name}: ${clock(buffer.duration)}, ${rate} Hz, ${buffer.numberOfChannels === 1 ? 'mono' : 'stereo'}${note}`;
  for (const id of ['play', 'seek', 'download']) $(id).disabled = false;
  showTime();
}

async function openFile(file) {
  if (!file) return;
  if (file.size > kMaxFileBytes) {
    say(`${file.name} is ${(file.size / 2 ** 20).toFixed(0)} MB; this page takes files up to ${kMaxFileBytes / 2 ** 20} MB.`);
    return;
  }
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (e) {
    say(`${file.name} cannot be read: ${e.message}`);
    return;
  }
  await openBytes(file.name, bytes);
}

async function openDemo() {
  const response = await fetch('groove.wav');
  if (!response.ok) {
    say('The demo clip is missing from this site.');
    return;
  }
  await openBytes('groove.wav', await response.arrayBuffer());
}

// ---- wiring -----------------------------------------------------------

function missingFeatures() {
  const missing = [];
  if (typeof WebAssembly !== 'object') missing.push('WebAssembly');
  if (typeof AudioWorkletNode !== 'function' || typeof AudioContext !== 'function') missing.push('AudioWorklet');
  if (typeof OfflineAudioContext !== 'function') missing.push('OfflineAudioContext');
  return missing;
}

async function main() {
  $('limits').textContent = `Files up to ${kMaxFileBytes / 2 ** 20} MB and ${kMaxSeconds / 60} minutes, at ${kLowestRate / 1000} to ${kHighestRate / 1000} kHz; WAV, and whatever else your browser decodes (FLAC, MP3, Ogg and more).`;
  const size = stored('size', '2');
  for (const r of document.querySelectorAll('input[name=size]')) r.checked = r.value === size;
  settings.limit = stored('limit', 'true') === 'true';
  $('limit').checked = settings.limit;

  const missing = missingFeatures();
  if (missing.includes('WebAssembly')) {
    say('This browser has no WebAssembly, which Sonivex runs on. Any current Firefox, Chrome, Edge or Safari has it.');
    return;
  }
  try {
    await startPanel();
  } catch (e) {
    say('The panel could not be started: ' + e.message);
  }
  if (missing.length) {
    say(`This browser lacks ${missing.join(' and ')}, which the sound needs; the panel works, the sound does not. Any current Firefox, Chrome, Edge or Safari has it.`);
    return;
  }
  try {
    const response = await fetch('sonivex-engine.wasm');
    engineModule = await WebAssembly.compile(await response.arrayBuffer());
  } catch (e) {
    say('The sound engine could not be loaded: ' + e.message);
    return;
  }

  $('file').addEventListener('change', (e) => openFile(e.target.files[0]));
  $('demo').addEventListener('click', () => openDemo());
  const drop = $('drop');
  document.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  document.addEventListener('dragleave', () => drop.classList.remove('over'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    openFile(e.dataTransfer.files[0]);
  });
  $('play').addEventListener('click', () => (playing ? pause() : play().catch((e) => say('Playing failed: ' + e.message))));
  $('seek').addEventListener('input', () => { seeking = true; });
  $('seek').addEventListener('change', () => {
    seeking = false;
    position = Number($('seek').value) * track.buffer.duration;
    if (playing) play();
    else showTime();
  });
  $('download').addEventListener('click', () => download());
  $('limit').addEventListener('change', (e) => {
    settings.limit = e.target.checked;
    store('limit', settings.limit);
    tell({ type: 'limit', on: settings.limit });
  });
  for (const r of document.querySelectorAll('input[name=size]')) {
    r.addEventListener('change', () => {
      store('size', r.value);
      panel._web_panel_set_scale(panelScale());
      showPanel(true);
    });
  }
  // A window moved to a screen of another density: the panel follows it.
  window.addEventListener('resize', () => {
    if (panel && panel._web_panel_width() !== 300 * panelScale()) {
      panel._web_panel_set_scale(panelScale());
      showPanel(true);
    }
  });
  $('skin').addEventListener('change', (e) => { if (chooseSkin(e.target.value)) store('skin', e.target.value); });
  $('skin-file').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    const path = '/own/' + file.name.replace(/[^A-Za-z0-9._-]/g, '_');
    panel.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
    if (chooseSkin(path)) say('');
  });
  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type !== 'range' && e.target.type !== 'checkbox' && e.target.type !== 'radio') return;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'b' || e.key === 'B') {
      panel._web_panel_toggle_bypass();
      showPanel(false);
    } else if (e.key === ' ' && track) {
      e.preventDefault();
      $('play').click();
    }
  });
  setInterval(showTime, 250);
  document.body.dataset.ready = 'true';
}

main();
