// The page's file code in Node: WAV files read as the renderer reads them
// (its --bypass output is libsndfile's reading, written as float), the
// rate found in other formats' headers, and 16-bit downloads that give
// 16-bit samples back unchanged.
//
//   node --test media_test.mjs  (SONIVEX_RENDER names the renderer)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { decodeWav, encodeWav, fileRate } from '../../web/media.js';

const renderer = process.env.SONIVEX_RENDER;

// A WAV file: `tag` 1 (PCM) or 3 (float), or 0xFFFE with that sub-format.
function wav({ tag, bits, channels = 2, rate = 44100, samples, extensible = false }) {
  const step = bits / 8;
  const data = Buffer.alloc(samples.length * step);
  samples.forEach((s, i) => {
    const at = i * step;
    if (tag === 3 && bits === 32) data.writeFloatLE(s, at);
    else if (tag === 3) data.writeDoubleLE(s, at);
    else if (bits === 8) data.writeUInt8(s, at);
    else if (bits === 16) data.writeInt16LE(s, at);
    else if (bits === 24) data.writeIntLE(s, at, 3);
    else data.writeInt32LE(s, at);
  });
  const fmt = Buffer.alloc(extensible ? 40 : 16);
  fmt.writeUInt16LE(extensible ? 0xfffe : tag, 0);
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(rate * channels * step, 8);
  fmt.writeUInt16LE(channels * step, 12);
  fmt.writeUInt16LE(bits, 14);
  if (extensible) {
    fmt.writeUInt16LE(22, 16);
    fmt.writeUInt16LE(bits, 18);
    fmt.writeUInt32LE(3, 20);
    fmt.writeUInt16LE(tag, 24);  // the sub-format GUID's first two bytes
    Buffer.from('000000001000800000aa00389b71', 'hex').copy(fmt, 26);
  }
  const chunk = (id, body) => Buffer.concat([Buffer.from(id), Buffer.from(new Uint32Array([body.length]).buffer), body]);
  const body = Buffer.concat([Buffer.from('WAVE'), chunk('fmt ', fmt), chunk('data', data)]);
  return Buffer.concat([chunk('RIFF', body)]);
}

const arrayBuffer = (b) => b.buffer.slice(b.byteOffset, b.byteOffset + b.length);

// The float words in a float WAV's data chunk.
function floatWords(file) {
  const b = readFileSync(file);
  for (let at = 12; at + 8 <= b.length;) {
    const size = b.readUInt32LE(at + 4);
    if (b.toString('latin1', at, at + 4) === 'data') return new Uint32Array(arrayBuffer(b.subarray(at + 8, at + 8 + size)));
    at += 8 + size + (size & 1);
  }
  throw new Error('no data chunk');
}

const extremes = {
  8: [0, 1, 127, 128, 129, 254, 255, 64],
  16: [-32768, -32767, -1, 0, 1, 12345, 32766, 32767],
  24: [-8388608, -8388607, -1, 0, 1, 4567891, 8388606, 8388607],
  32: [-2147483648, -2147483647, -1, 0, 1, 123456789, 2147483520, 2147483647],
};
const cases = [
  ...Object.entries(extremes).map(([bits, samples]) => ({ name: `${bits}-bit PCM`, tag: 1, bits: Number(bits), samples })),
  { name: '24-bit PCM, extensible', tag: 1, bits: 24, samples: extremes[24], extensible: true },
  { name: '32-bit float', tag: 3, bits: 32, samples: [-1, -0.5, 0.1, 0, 1e-40, 1, 1.5, -2] },
  { name: '64-bit float', tag: 3, bits: 64, samples: [-1, 0.1, 1 / 3, 1e-300, 0, 1, 1.0000001, -2] },
];

test('WAV files are read as sonivex-render reads them', { skip: !renderer && 'SONIVEX_RENDER not set' }, () => {
  const scratch = mkdtempSync(join(tmpdir(), 'sonivex-media-'));
  try {
    for (const c of cases) {
      const bytes = wav(c);
      const input = join(scratch, 'in.wav');
      const output = join(scratch, 'out.wav');
      writeFileSync(input, bytes);
      execFileSync(renderer, ['--bits', '32', '--bypass', input, output]);
      const read = decodeWav(arrayBuffer(bytes));
      const got = new Uint32Array(c.samples.length);
      for (let f = 0; f < read.frames; ++f)
        for (let ch = 0; ch < 2; ++ch) got[2 * f + ch] = new Uint32Array(read.channels[ch].buffer)[f];
      assert.deepEqual([...got], [...floatWords(output)], c.name);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

test('the rate is read from the headers of the formats that say it', () => {
  const flac = Buffer.alloc(42);
  flac.write('fLaC');
  flac.set([0x17, 0x70, 0x02], 18);  // 96000 Hz in 20 bits, then channels and depth
  const ogg = (packet) => {
    const page = Buffer.alloc(28 + packet.length);
    page.write('OggS');
    page[26] = 1;
    page[27] = packet.length;
    packet.copy(page, 28);
    return page;
  };
  const vorbis = Buffer.alloc(30);
  vorbis[0] = 1;
  vorbis.write('vorbis', 1);
  vorbis.writeUInt32LE(22050, 12);
  const opus = Buffer.alloc(40);
  opus.write('OpusHead');
  opus.writeUInt32LE(44100, 12);  // the input's rate; Opus decodes at 48 kHz
  const oggFlac = Buffer.alloc(51);
  oggFlac[0] = 0x7f;
  oggFlac.write('FLAC', 1);
  oggFlac.write('fLaC', 9);
  oggFlac.set([0x02, 0xb1, 0x10], 27);  // 11025 Hz in 20 bits
  const aiff = Buffer.alloc(60);
  aiff.write('FORM');
  aiff.write('AIFF', 8);
  aiff.write('COMM', 12);
  aiff.writeUInt32BE(18, 16);
  aiff.set([0x40, 0x0e, 0xbb, 0x80], 28);  // 48000 as an 80-bit float
  const mp3 = Buffer.alloc(40);
  mp3.write('ID3');
  mp3[9] = 10;  // a 10-byte tag body after its 10-byte header
  mp3.set([0xff, 0xfb, 0x94, 0x00], 20);  // MPEG-1 layer III, 128 kb/s, 48 kHz
  const table = [
    ['WAV', wav({ tag: 1, bits: 16, rate: 88200, samples: [0, 0] }), 88200],
    ['FLAC', flac, 96000],
    ['Ogg Vorbis', ogg(vorbis), 22050],
    ['Ogg Opus', ogg(opus), 48000],
    ['Ogg FLAC', ogg(oggFlac), 11025],
    ['AIFF', aiff, 48000],
    ['MP3 after an ID3 tag', mp3, 48000],
    ['anything else', Buffer.from('not audio at all, just some text to read'), null],
  ];
  for (const [name, bytes, rate] of table) assert.equal(fileRate(arrayBuffer(bytes)), rate, name);
});

test('a 16-bit download gives every 16-bit sample back', () => {
  const all = Int16Array.from({ length: 65536 }, (_, i) => i - 32768);
  const read = decodeWav(arrayBuffer(wav({ tag: 1, bits: 16, channels: 1, samples: [...all] })));
  return encodeWav(read.channels, 44100, '16').arrayBuffer().then((b) => {
    assert.deepEqual(new Int16Array(b, 44), all);
  });
});
