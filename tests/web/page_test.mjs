// The page in headless Chromium, as a visitor uses it: clicks on the
// canvas and the buttons, files given to the file picker, the download
// saved by the browser. One case per run:
//
//   node --experimental-websocket page_test.mjs CASE SITE RENDERER SNAPSHOT FLOAT_WAV
//
// render-default, render-rock-limited, render-bypassed, render-48k,
//   render-slider: "Download processed" (32-bit float) equals
//   sonivex-render --bits 32 with the same settings, latency removed, bit
//   for bit
// download-16-bypassed: the 16-bit download of the bypassed clip is the clip
// play: a dropped file played, the B key, pause (Space) and seek on the live
//   context
// clip-light: played live too loud, the panel lights its clip light
// pixels: the canvas equals sonivex-panel-snapshot at 1x, 2x and 3x, and on
//   a screen of twice the density
// bad-input: an undecodable file, a file over the size limit and a damaged
//   skin get their message, and the page goes on working
// no-worklet, no-wasm: a browser without AudioWorklet or WebAssembly gets its
//   message (without AudioWorklet the panel still works)
// requests: nothing is requested from outside the page's own origin
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync, openSync, ftruncateSync, closeSync } from 'node:fs';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { openPage } from './browser.mjs';

const [kase, site, renderer, snapshot, floatWav] = process.argv.slice(2);
let page = null;  // the one page of this run
const demo = join(site, 'groove.wav');
// Panel pixels of the controls the cases press (the layout's frames).
const kPresetButton = [70, 139];
const kBassSliderTop = [147, 30];
const kVolumeSliderTop = [277, 36];
// The clip button's frame: left, top, right, bottom.
const kClipButton = [7, 108, 87, 128];

// Ends the case; the run then closes its browser and server and exits 1.
class Failure extends Error {}
function fail(message) {
  throw new Failure(message);
}

async function panelClick(page, [x, y]) {
  const box = await page.evaluate(`(() => { const c = document.getElementById('panel'); c.scrollIntoView({ block: 'center' }); const r = c.getBoundingClientRect(); return [r.left, r.top, r.width / 300]; })()`);
  await page.click(box[0] + (x + 0.5) * box[2], box[1] + (y + 0.5) * box[2]);
}

const readout = (page) => page.evaluate(`({ ...document.getElementById('readout').dataset })`);

async function openDemo(page) {
  await page.clickElement('#demo');
  await page.until('the demo clip', () => page.evaluate(`!document.getElementById('download').disabled`));
}

// A file given to the page's file picker, as a visitor picks it.
async function openFile(page, path) {
  await fileInput(page, '#file', path);
  const name = path.split('/').pop();
  await page.until(name + ' to open', () => page.evaluate(`document.getElementById('track').textContent.startsWith(${JSON.stringify(name)})`));
}

async function setLimit(page, on) {
  if (await page.evaluate(`document.getElementById('limit').checked`) !== on) await page.clickElement('#limit');
}

// Presses "Download processed" and returns the path of the file the browser saved.
async function downloadProcessed(page, format = 'float') {
  await page.evaluate(`document.getElementById('format').value = '${format}'`);
  const before = Number(await page.evaluate(`document.getElementById('render-state').dataset.done || 0`));
  await page.clickElement('#download');
  await page.until('the render', () => page.evaluate(`Number(document.getElementById('render-state').dataset.done || 0) > ${before}`), 120);
  const name = await page.until('the download', () => {
    try {
      return readdirSync(page.downloads).find((f) => f.endsWith('.wav') && !taken.has(f));
    } catch (e) {
      return undefined;
    }
  });
  taken.add(name);
  return join(page.downloads, name);
}
const taken = new Set();

// The renderer's output: its default lines up with the input, the latency
// removed, and is exactly as long.
function render(args, out, input = demo) {
  execFileSync(renderer, ['--bits', '32', ...args, input, out]);
}

function sameBits(got, want) {
  const r = spawnSync('python3', [floatWav, 'compare', got, want, '0'], { encoding: 'utf8' });
  return { equal: r.status === 0, said: (r.stdout + r.stderr).trim() };
}

async function renderCase(page, setup, args, input = null) {
  if (input) await openFile(page, input);
  else await openDemo(page);
  const extra = await setup(page);
  const got = await downloadProcessed(page);
  const want = join(page.scratch, 'renderer.wav');
  render([...args, ...(extra || [])], want, input || demo);
  const r = sameBits(got, want);
  console.log(`${kase}: ${r.said}`);
  if (!r.equal) fail(`the download differs from sonivex-render --bits 32 ${[...args, ...(extra || [])].join(' ')}`);
  return got;
}

// sonivex-panel-snapshot's PNG as RGBA (it writes 8-bit RGB, filter 0).
function snapshotPixels(args) {
  const out = join(page.scratch, 'snapshot.png');
  execFileSync(snapshot, ['-o', out, ...args]);
  const png = readFileSync(out);
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const idat = [];
  for (let at = 8; at < png.length;) {
    const size = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + size));
    at += 12 + size;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; ++y) {
    if (raw[y * (1 + 3 * width)] !== 0) fail('unexpected PNG filter');
    for (let x = 0; x < width; ++x) {
      raw.copy(rgba, (y * width + x) * 4, y * (1 + 3 * width) + 1 + 3 * x, y * (1 + 3 * width) + 4 + 3 * x);
      rgba[(y * width + x) * 4 + 3] = 255;
    }
  }
  return { width, height, rgba };
}

async function canvasPixels(page) {
  const [width, height, b64] = await page.evaluate(`(() => {
    const c = document.getElementById('panel');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode(...d.subarray(i, i + 8192));
    return [c.width, c.height, btoa(s)];
  })()`);
  return { width, height, rgba: Buffer.from(b64, 'base64') };
}

// The pixels of a panel rectangle (inclusive) at a scale, row by row.
function region(image, [left, top, right, bottom], scale) {
  const rows = [];
  for (let y = top * scale; y < (bottom + 1) * scale; ++y)
    rows.push(image.rgba.subarray((y * image.width + left * scale) * 4, (y * image.width + (right + 1) * scale) * 4));
  return Buffer.concat(rows);
}

function differentPixels(got, want) {
  let differ = 0;
  for (let i = 0; i < got.rgba.length; i += 4) if (got.rgba.readUInt32BE(i) !== want.rgba.readUInt32BE(i)) ++differ;
  return differ;
}

async function samePixels(page, args, what) {
  const got = await canvasPixels(page);
  const want = snapshotPixels(args);
  if (got.width !== want.width || got.height !== want.height)
    fail(`${what}: the canvas is ${got.width} x ${got.height}, the snapshot ${want.width} x ${want.height}`);
  const differ = differentPixels(got, want);
  console.log(`${what}: ${got.width} x ${got.height}, ${differ} pixels differ`);
  if (differ) fail(`${what}: the canvas is not the snapshot tool's picture`);
}

async function chooseSize(page, n) {
  await page.clickElement(`input[name=size][value="${n}"]`);
}

async function fileInput(page, selector, path) {
  const { root } = await page.send('DOM.getDocument');
  const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector });
  await page.send('DOM.setFileInputFiles', { nodeId, files: [path] });
}

async function message(page) {
  return page.until('a message', () => page.evaluate(`(() => { const m = document.getElementById('message'); return !m.hidden && m.textContent; })()`));
}

const cases = {
  async 'render-default'(page) {
    await renderCase(page, (p) => setLimit(p, false), []);
  },
  async 'render-rock-limited'(page) {
    await renderCase(page, async (p) => {
      await setLimit(p, true);
      for (let i = 0; i < 3; ++i) await panelClick(p, kPresetButton);
      const r = await readout(p);
      if (r.bass !== String(Math.fround(0.45)) || r.exciter !== String(Math.fround(0.7)))
        fail(`three clicks on the preset button gave ${JSON.stringify(r)}, not rock`);
    }, ['--preset', 'rock', '--limit']);
  },
  async 'render-bypassed'(page) {
    const got = await renderCase(page, async (p) => {
      await setLimit(p, false);
      await p.key('b', 'KeyB');
    }, ['--bypass']);
    return got;
  },
  async 'download-16-bypassed'(page) {
    // The 16-bit download of the untouched sound is the clip itself.
    await openDemo(page);
    await page.key('b', 'KeyB');
    const pcm = await downloadProcessed(page, '16');
    const data = (b) => b.subarray(b.indexOf('data') + 8);
    if (!data(readFileSync(pcm)).equals(data(readFileSync(demo)))) fail('the 16-bit download of the bypassed clip is not the clip');
    console.log('the 16-bit download of the bypassed clip is the clip, sample for sample');
  },
  async 'render-48k'(page) {
    // The clip's samples in a float WAV that says 48 kHz: the live context
    // and the filters run at 48 kHz, as the renderer's --match-rate does.
    const input = join(page.scratch, 'groove48.wav');
    execFileSync('python3', [floatWav, 'make', demo, input, '48000']);
    await renderCase(page, (p) => setLimit(p, true), ['--match-rate', '--limit'], input);
  },
  async 'render-slider'(page) {
    const before = (await readout(page)).bass;
    const got = await renderCase(page, async (p) => {
      await setLimit(p, false);
      await panelClick(p, kBassSliderTop);
      const after = (await readout(p)).bass;
      if (after === before) fail(`a click on the bass slider left it at ${before}`);
      console.log(`bass slider: ${before} -> ${after}`);
      return ['--bass', after];
    }, []);
    // And it is not the sound before the click.
    const unchanged = join(page.scratch, 'unchanged.wav');
    render([], unchanged);
    if (sameBits(got, unchanged).equal) fail('the render after the click is the render before it');
  },
  async play(page) {
    // The clip dropped on the page, as from a file manager.
    const [x, y] = await page.evaluate(`(() => { const r = document.getElementById('drop').getBoundingClientRect(); return [r.left + 20, r.top + 20]; })()`);
    const data = { items: [], files: [demo], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await page.send('Input.dispatchDragEvent', { type, x, y, data });
    await page.until('the dropped file to open', () => page.evaluate(`document.getElementById('track').textContent.startsWith('groove.wav:')`));
    const at = () => page.evaluate(`Number(document.getElementById('seek').value)`);
    await page.clickElement('#play');
    await page.until('the sound to play', async () => (await at()) > 0);
    await page.key('b', 'KeyB');
    if ((await readout(page)).bypass !== 'true') fail('the B key did not switch the bypass on');
    await page.key('b', 'KeyB');
    if ((await readout(page)).bypass !== 'false') fail('the B key did not switch the bypass off');
    await page.key(' ', 'Space');
    const paused = await at();
    await new Promise((r) => setTimeout(r, 600));
    if ((await at()) !== paused) fail('the position moved while paused');
    await page.evaluate(`(() => { const s = document.getElementById('seek'); s.value = '0.5'; s.dispatchEvent(new Event('change')); })()`);
    if ((await at()) !== 0.5) fail('the seek did not move the position');
    await page.key(' ', 'Space');
    await page.until('the sound to play on from the seek', async () => (await at()) > 0.5);
    const said = await page.evaluate(`document.getElementById('message').hidden || document.getElementById('message').textContent`);
    if (said !== true) fail(`the page said: ${said}`);
  },
  async 'clip-light'(page) {
    // Loud enough to clamp, played live: the worklet's clip state reaches
    // the panel, whose clip button then shows the snapshot tool's lit
    // picture (the button alone: a dragged thumb may sit a pixel from where
    // a value puts it).
    await openDemo(page);
    await setLimit(page, false);
    await chooseSize(page, 2);
    await panelClick(page, kVolumeSliderTop);
    const volume = (await readout(page)).volume;
    const lit = snapshotPixels(['--scale', '2', '--clip']);
    const dark = snapshotPixels(['--scale', '2']);
    const button = (image) => region(image, kClipButton, 2);
    if (button(lit).equals(button(dark))) fail('the region compared is not the clip button');
    if (!button(await canvasPixels(page)).equals(button(dark))) fail('the clip light is lit before playing');
    await page.clickElement('#play');
    await page.until('the sound to play', async () => Number(await page.evaluate(`document.getElementById('seek').value`)) > 0);
    await page.until('the clip light', async () => button(await canvasPixels(page)).equals(button(lit)))
      .catch(async (e) => {
        console.log(await page.evaluate(`JSON.stringify({ at: document.getElementById('seek').value, time: document.getElementById('time').textContent, play: document.getElementById('play').textContent, message: document.getElementById('message').textContent })`));
        throw e;
      });
    console.log(`volume ${volume}: the clip light is lit as in the snapshot tool's --clip picture`);
  },
  async pixels(page) {
    await chooseSize(page, 1);
    await samePixels(page, ['--scale', '1'], 'scale 1');
    await chooseSize(page, 2);
    await samePixels(page, ['--scale', '2'], 'scale 2');
    for (let i = 0; i < 3; ++i) await panelClick(page, kPresetButton);
    await page.key('b', 'KeyB');
    await samePixels(page, ['--scale', '2', '--preset', 'rock', '--bypass'], 'scale 2, rock, bypass key');
    await chooseSize(page, 3);
    await samePixels(page, ['--scale', '3', '--preset', 'rock', '--bypass'], 'scale 3, rock, bypass key');
    // A screen of twice the density: the 1x panel takes 300 x 156 of the
    // page and is drawn at 2x, each skin pixel on its own 2 x 2 device pixels.
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 1600, deviceScaleFactor: 2, mobile: false });
    await chooseSize(page, 1);
    const css = await page.evaluate(`document.getElementById('panel').getBoundingClientRect().width`);
    if (css !== 300) fail(`the 1x panel is ${css} CSS pixels wide on a 2x screen`);
    await samePixels(page, ['--scale', '2', '--preset', 'rock', '--bypass'], '1x on a 2x screen');
  },
  async 'bad-input'(page) {
    const junk = join(page.scratch, 'not-audio.mp3');
    writeFileSync(junk, Buffer.from('This is a letter, not a song.\n'.repeat(200)));
    await fileInput(page, '#file', junk);
    const said = await message(page);
    console.log(`undecodable: ${said}`);
    if (!/cannot be decoded/.test(said)) fail('no message for an undecodable file');
    const huge = join(page.scratch, 'huge.wav');
    const fd = openSync(huge, 'w');
    ftruncateSync(fd, 600 * 1024 * 1024);
    closeSync(fd);
    await fileInput(page, '#file', huge);
    await page.until('the size message', () => page.evaluate(`/files up to/.test(document.getElementById('message').textContent)`));
    console.log(`huge: ${await message(page)}`);
    // A damaged skin: said, and the panel keeps its picture.
    const skin = join(page.scratch, 'damaged.bmp');
    writeFileSync(skin, Buffer.concat([Buffer.from('BM'), Buffer.alloc(60, 7)]));
    await fileInput(page, '#skin-file', skin);
    await page.until('the skin message', () => page.evaluate(`/not a skin Sonivex can read/.test(document.getElementById('message').textContent)`));
    console.log(`damaged skin: ${await message(page)}`);
    await samePixels(page, ['--scale', '2'], 'the panel after the damaged skin');
    // The page still works.
    await openDemo(page);
    if (!/groove\.wav/.test(await page.evaluate(`document.getElementById('track').textContent`))) fail('the demo did not open after the bad files');
  },
  async 'no-worklet'(page) {
    const said = await message(page);
    console.log(`without AudioWorklet: ${said}`);
    if (!/lacks AudioWorklet/.test(said)) fail('no message for a browser without AudioWorklet');
    if (await page.evaluate(`document.getElementById('panel').width`) !== 600) fail('the panel was not drawn');
  },
  async 'no-wasm'(page) {
    const said = await message(page);
    console.log(`without WebAssembly: ${said}`);
    if (!/no WebAssembly/.test(said)) fail('no message for a browser without WebAssembly');
  },
  async requests(page, seen) {
    await openDemo(page);
    await panelClick(page, [47, 76]);  // the about button
    await page.until('the about box', () => page.evaluate(`document.getElementById('about').open`));
    await page.evaluate(`document.getElementById('about').close()`);
    await panelClick(page, [66, 47]);  // the logo: the next skin
    await downloadProcessed(page);
    const own = seen.filter((u) => u.startsWith(page.origin + '/'));
    const outside = seen.filter((u) => !u.startsWith(page.origin + '/') && !u.startsWith('data:') && !u.startsWith('blob:' + page.origin + '/'));
    console.log(`${own.length} requests to the page's origin, ${outside.length} elsewhere`);
    for (const u of outside) console.log('  outside: ' + u);
    for (const file of ['/index.html', '/app.js', '/worklet.js', '/sonivex-engine.wasm', '/sonivex-panel.wasm', '/groove.wav', '/skins/about.bmp'])
      if (!own.some((u) => u === page.origin + file || (file === '/index.html' && u === page.origin + '/'))) fail(`the log has no request for ${file}: it is not the network log`);
    if (outside.length) fail('the page made requests outside its origin');
  },
};

function refuse(message) {
  console.error('FAIL: ' + message);
  process.exit(1);
}
if (!existsSync(join(site, 'index.html')) || !existsSync(demo)) refuse(`no page in ${site}: make web builds it`);
if (!cases[kase]) refuse(`no case ${kase}: ${Object.keys(cases).join(', ')}`);
page = await openPage(site);
const seen = [];
try {
  page.on(async (method, params) => {
    if (method === 'Network.requestWillBeSent') seen.push(params.request.url);
    // Worklets are targets of their own: each is held at its start until
    // its requests are logged too.
    if (method === 'Target.attachedToTarget') {
      await page.send('Network.enable', {}, params.sessionId);
      await page.send('Runtime.runIfWaitingForDebugger', {}, params.sessionId);
    }
    if (method === 'Runtime.exceptionThrown') console.log('page: ' + params.exceptionDetails.exception?.description);
  });
  await page.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  await page.send('Network.enable');
  await page.send('DOM.enable');
  // Browsers without what the sound needs.
  const without = { 'no-worklet': 'AudioWorkletNode', 'no-wasm': 'WebAssembly' }[kase];
  if (without) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `delete window.${without};` });
  await page.load();
  await cases[kase](page, seen);
  console.log(`${kase}: passed`);
} catch (e) {
  if (!(e instanceof Failure)) console.error(page.log().slice(-2000));
  console.error('FAIL: ' + (e instanceof Failure ? e.message : e.stack || String(e)));
  process.exitCode = 1;
} finally {
  await page.close();
}
