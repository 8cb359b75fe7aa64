// Headless Chromium on a page served from a private local server, driven
// over the DevTools protocol: each run has its own server port, browser
// profile and download folder, and ends both processes.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(what, test, seconds = 30) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    let v;
    let error = null;
    try {
      v = await test();
    } catch (e) {
      error = e;  // not there yet (a port file half written, a page still loading)
    }
    if (v) return v;
    if (Date.now() > end) throw new Error('gave up waiting for ' + what + (error ? ': ' + error.message : ''));
    await sleep(50);
  }
}

// A static server on a free port of 127.0.0.1; resolves to its origin.
function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', folder],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    server.stdout.on('data', (d) => {
      said += d;
      const m = said.match(/port (\d+)/);
      if (m) resolve({ server, origin: `http://127.0.0.1:${m[1]}` });
    });
    server.stderr.resume();
    server.on('exit', (code) => reject(new Error('the server ended: ' + code)));
  });
}

export async function openPage(site, path = '/') {
  const scratch = mkdtempSync(join(tmpdir(), 'sonivex-web-'));
  const { server, origin } = await serve(site);
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio', '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${join(scratch, 'profile')}`, '--remote-debugging-port=0', 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const browser = spawn(process.env.SONIVEX_CHROMIUM || 'chromium', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const browserGone = new Promise((resolve) => browser.once('exit', resolve));
  const serverGone = new Promise((resolve) => server.once('exit', resolve));
  let browserLog = '';
  browser.stderr.on('data', (d) => { browserLog += d; });
  const portFile = join(scratch, 'profile', 'DevToolsActivePort');
  let socket;
  try {
    const port = await until('the browser', () => existsSync(portFile) && readFileSync(portFile, 'utf8').split('\n')[0]);
    const targets = await until('a page', async () => {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
      return list.find((t) => t.type === 'page');
    });
    socket = new WebSocket(targets.webSocketDebuggerUrl);
    await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  } catch (e) {
    // A browser that never came up takes its server and folder with it.
    browser.kill('SIGKILL');
    server.kill('SIGTERM');
    await Promise.all([browserGone, serverGone]);
    rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    throw new Error(`${e.message}; the browser said: ${browserLog.slice(-1000)}`);
  }

  let next = 0;
  const waiting = new Map();
  const listeners = [];
  socket.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.id !== undefined && waiting.has(m.id)) {
      const { resolve, reject } = waiting.get(m.id);
      waiting.delete(m.id);
      if (m.error) reject(new Error(m.error.message));
      else resolve(m.result);
    } else if (m.method) {
      for (const l of listeners) Promise.resolve(l(m.method, m.params, m.sessionId)).catch(() => {});
    }
  };
  // sessionId: a target attached to the page's (a worklet), or none.
  // A call the browser never answers fails the run, saying which.
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = ++next;
    const timer = setTimeout(() => {
      waiting.delete(id);
      reject(new Error(`the browser did not answer ${method} in 60 s`));
    }, 60000);
    timer.unref();
    waiting.set(id, {
      resolve: (v) => { clearTimeout(timer); resolve(v); },
      reject: (e) => { clearTimeout(timer); reject(e); },
    });
    socket.send(JSON.stringify({ id, method, params, sessionId }));
  });
  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description || r.exceptionDetails.text);
    return r.result.value;
  };
  const page = {
    origin, send, evaluate, scratch,
    downloads: join(scratch, 'downloads'),
    on: (l) => listeners.push(l),
    until,
    // A real click, as the mouse makes it, at page coordinates.
    async click(x, y) {
      for (const type of ['mousePressed', 'mouseReleased']) {
        await send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1 });
      }
    },
    async clickElement(selector) {
      const box = await evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)}); e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
      await page.click(box[0], box[1]);
    },
    async key(key, code) {
      await send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text: key });
      await send('Input.dispatchKeyEvent', { type: 'keyUp', key, code });
    },
    async close() {
      // Asked to close as a visitor's window closes, then made to.
      await Promise.race([send('Browser.close').catch(() => {}), sleep(2000)]);
      if (await Promise.race([browserGone.then(() => true), sleep(5000).then(() => false)]) === false) {
        browser.kill('SIGKILL');
        await browserGone;
      }
      try { socket.close(); } catch (e) { /* gone */ }
      server.kill('SIGTERM');
      await serverGone;
      // The browser's helpers may still be finishing their last writes.
      rmSync(scratch, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
    log: () => browserLog,
  };
  await send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 1600, deviceScaleFactor: 1, mobile: false });
  await send('Page.enable');
  await send('Runtime.enable');
  await send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: page.downloads, eventsEnabled: true });
  // Navigates and waits until the page is set up, or has said why not.
  page.load = async () => {
    await send('Page.navigate', { url: origin + path });
    await until('the page to be ready', () => evaluate(
      `document.body?.dataset.ready === 'true' || (document.getElementById('message')?.hidden === false)`));
  };
  return page;
}
