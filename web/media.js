// Files in and out: WAV files read exactly, the rate any other file was
// made at (the browser's decoder would resample to any rate it is asked
// for, and the sound depends on the rate), and WAV files for "Download
// processed".

// The sample rate written in a file's header, for the formats whose header
// says it plainly; null for anything else (the page then decodes at the
// device's rate and says so).
export function fileRate(bytes) {
  const b = new Uint8Array(bytes);
  const v = new DataView(bytes);
  const text = (at, n) => String.fromCharCode(...b.subarray(at, at + n));
  if (b.length >= 12 && text(0, 4) === 'RIFF' && text(8, 4) === 'WAVE') {
    for (let at = 12; at + 8 <= b.length;) {
      const size = v.getUint32(at + 4, true);
      if (text(at, 4) === 'fmt ' && at + 16 <= b.length) return v.getUint32(at + 12, true);
      at += 8 + size + (size & 1);
    }
    return null;
  }
  if (b.length >= 12 && text(0, 4) === 'FORM' && (text(8, 4) === 'AIFF' || text(8, 4) === 'AIFC')) {
    for (let at = 12; at + 8 <= b.length;) {
      const size = v.getUint32(at + 4, false);
      if (text(at, 4) === 'COMM' && at + 26 <= b.length) return extendedToNumber(v, at + 16);
      at += 8 + size + (size & 1);
    }
    return null;
  }
  if (b.length >= 22 && text(0, 4) === 'fLaC') {
    // STREAMINFO comes first: 20 bits of rate after the block sizes.
    return (b[18] << 12) | (b[19] << 4) | (b[20] >> 4);
  }
  if (b.length >= 27 && text(0, 4) === 'OggS') {
    // The first packet, after the page's segment table.
    const page = 27 + b[26];
    if (page + 16 <= b.length && text(page + 1, 6) === 'vorbis') return v.getUint32(page + 12, true);
    // Opus always decodes at 48 kHz, whatever rate its header remembers.
    if (page + 8 <= b.length && text(page, 8) === 'OpusHead') return 48000;
    if (page + 30 <= b.length && text(page + 9, 4) === 'fLaC') {
      return (b[page + 27] << 12) | (b[page + 28] << 4) | (b[page + 29] >> 4);
    }
    return null;
  }
  return mp3Rate(b);
}

// A PCM or float WAV file's samples, read as the renderer reads them
// (libsndfile's scaling: 16-bit samples over 32768, 24-bit over 2^23, and
// so on), or null for anything else. The browser's own decoder scales
// positive and negative samples differently, which would move every bit.
export function decodeWav(bytes) {
  const b = new Uint8Array(bytes);
  const v = new DataView(bytes);
  const text = (at, n) => String.fromCharCode(...b.subarray(at, at + n));
  if (b.length < 12 || text(0, 4) !== 'RIFF' || text(8, 4) !== 'WAVE') return null;
  let fmt = null;
  let data = null;
  for (let at = 12; at + 8 <= b.length;) {
    const size = v.getUint32(at + 4, true);
    const kind = text(at, 4);
    if (kind === 'fmt ' && size >= 16 && at + 24 <= b.length) {
      let tag = v.getUint16(at + 8, true);
      // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format.
      if (tag === 0xfffe && size >= 40 && at + 34 <= b.length) tag = v.getUint16(at + 32, true);
      fmt = { tag, channels: v.getUint16(at + 10, true), rate: v.getUint32(at + 12, true), bits: v.getUint16(at + 22, true) };
    } else if (kind === 'data') {
      // A file cut short holds what it holds.
      data = { at: at + 8, size: Math.min(size, b.length - at - 8) };
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (!fmt || !data || fmt.channels < 1) return null;
  const { tag, channels: n, rate, bits } = fmt;
  const read = tag === 1 && bits === 8 ? (at) => (v.getUint8(at) - 128) / 128
    : tag === 1 && bits === 16 ? (at) => v.getInt16(at, true) / 32768
    : tag === 1 && bits === 24 ? (at) => ((v.getInt8(at + 2) << 16) | (v.getUint8(at + 1) << 8) | v.getUint8(at)) / 8388608
    : tag === 1 && bits === 32 ? (at) => Math.fround(v.getInt32(at, true)) / 2147483648
    : tag === 3 && bits === 32 ? (at) => v.getFloat32(at, true)
    : tag === 3 && bits === 64 ? (at) => v.getFloat64(at, true)
    : null;
  if (!read) return null;
  const step = bits / 8;
  const frames = Math.floor(data.size / (step * n));
  const channels = [];
  for (let c = 0; c < n; ++c) channels.push(new Float32Array(frames));
  for (let f = 0, at = data.at; f < frames; ++f) {
    for (let c = 0; c < n; ++c, at += step) channels[c][f] = read(at);
  }
  return { rate, channels, frames };
}

// The AIFF header's 80-bit float.
function extendedToNumber(v, at) {
  const exponent = v.getUint16(at, false) & 0x7fff;
  const high = v.getUint32(at + 2, false);
  const low = v.getUint32(at + 6, false);
  if (exponent === 0 && high === 0 && low === 0) return 0;
  return Math.round((high * 2 ** 32 + low) * 2 ** (exponent - 16383 - 63));
}

// The first MPEG audio frame's rate, after an ID3v2 tag.
function mp3Rate(b) {
  let at = 0;
  if (b.length >= 10 && b[0] === 0x49 && b[1] === 0x44 && b[2] === 0x33) {
    at = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
  }
  const rates = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };
  for (const end = Math.min(b.length - 4, at + 65536); at < end; ++at) {
    if (b[at] !== 0xff || (b[at + 1] & 0xe0) !== 0xe0) continue;
    const version = (b[at + 1] >> 3) & 3;
    const layer = (b[at + 1] >> 1) & 3;
    const index = (b[at + 2] >> 2) & 3;
    const bitrate = b[at + 2] >> 4;
    if (version === 1 || layer === 0 || index === 3 || bitrate === 0 || bitrate === 15) continue;
    return rates[version][index];
  }
  return null;
}

// A WAV file of planar channels: 32-bit float, the samples as they are, or
// 16-bit, each sample times 32768 rounded to the nearest and held in range
// (the inverse of how a 16-bit file is read, so untouched samples come back
// as they were).
export function encodeWav(channels, rate, format) {
  const n = channels.length;
  const frames = channels[0].length;
  const float = format === 'float';
  const bytesPerSample = float ? 4 : 2;
  const dataSize = frames * n * bytesPerSample;
  const buffer = new ArrayBuffer(44 + dataSize);
  const v = new DataView(buffer);
  const put = (at, s) => { for (let i = 0; i < s.length; ++i) v.setUint8(at + i, s.charCodeAt(i)); };
  put(0, 'RIFF');
  v.setUint32(4, 36 + dataSize, true);
  put(8, 'WAVE');
  put(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, float ? 3 : 1, true);
  v.setUint16(22, n, true);
  v.setUint32(24, rate, true);
  v.setUint32(28, rate * n * bytesPerSample, true);
  v.setUint16(32, n * bytesPerSample, true);
  v.setUint16(34, bytesPerSample * 8, true);
  put(36, 'data');
  v.setUint32(40, dataSize, true);
  if (float) {
    // Interleaved by whole words: the bits the engine made, NaN or not.
    const out = new Uint32Array(buffer, 44, frames * n);
    const words = channels.map((c) => new Uint32Array(c.buffer, c.byteOffset, frames));
    for (let f = 0; f < frames; ++f) for (let c = 0; c < n; ++c) out[f * n + c] = words[c][f];
  } else {
    const out = new Int16Array(buffer, 44, frames * n);
    for (let f = 0; f < frames; ++f) {
      for (let c = 0; c < n; ++c) {
        const s = Math.round(channels[c][f] * 32768);
        out[f * n + c] = s > 32767 ? 32767 : s < -32768 ? -32768 : s || 0;
      }
    }
  }
  return new Blob([buffer], { type: 'audio/wav' });
}
