'use strict';
// Players written elsewhere, run as programs: Debian's ffprobe and ffmpeg,
// and GStreamer's own rtspsrc through gst-launch-1.0. Each gets the
// credentials as a client would be given them.

const { execFile, spawn } = require('node:child_process');

const PATIENCE_MS = 60000;

function withCredentials(uri, user, password) {
  const at = new URL(uri);
  at.username = encodeURIComponent(user);
  at.password = encodeURIComponent(password);
  return at.toString();
}

function run(program, args, timeout = PATIENCE_MS) {
  return new Promise((resolve) => {
    execFile(program, args, { timeout, maxBuffer: 64 * 1024 * 1024, encoding: 'buffer' }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, signal: error ? error.signal : null, stdout, stderr: stderr.toString() });
    });
  });
}

// What ffprobe reads of the stream's video: codec, size, frame rate.
async function probe(uri, transport, user, password) {
  const result = await run('ffprobe', ['-v', 'error', '-rtsp_transport', transport, '-show_entries',
    'stream=codec_name,width,height,r_frame_rate', '-of', 'json', withCredentials(uri, user, password)]);
  if (result.code !== 0) return { error: result.stderr.trim() || `ffprobe ended with ${result.code}` };
  const stream = JSON.parse(result.stdout.toString()).streams[0];
  const [num, den] = stream.r_frame_rate.split('/').map(Number);
  return { codec: stream.codec_name, width: stream.width, height: stream.height, rate: num / den };
}

// ffmpeg decoding frames: a process to wait for or kill.
function frames(uri, transport, user, password, count) {
  const child = spawn('ffmpeg', ['-v', 'error', '-rtsp_transport', transport, '-i', withCredentials(uri, user, password),
    '-frames:v', String(count), '-f', 'null', '-'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (part) => { stderr += part; });
  const timer = setTimeout(() => child.kill('SIGKILL'), PATIENCE_MS);
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => {
    clearTimeout(timer);
    resolve({ code, signal, stderr });
  }));
  return { child, ended };
}

// One decoded frame as grey pixels (the Y plane at the stream's size).
async function lumaOfOneFrame(uri, transport, user, password) {
  const result = await run('ffmpeg', ['-v', 'error', '-rtsp_transport', transport, '-i',
    withCredentials(uri, user, password), '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'gray', '-']);
  if (result.code !== 0) return { error: result.stderr };
  let sum = 0;
  for (const byte of result.stdout) sum += byte;
  return { mean: sum / result.stdout.length, bytes: result.stdout.length };
}

// GStreamer's rtspsrc playing `count` buffers of the stream to the end.
async function gstreamerPlays(uri, transport, user, password, encoding, count) {
  const depay = encoding === 'JPEG' ? ['rtpjpegdepay', '!', 'jpegdec'] : ['rtph264depay', '!', 'h264parse', '!', 'openh264dec'];
  return run('gst-launch-1.0', ['-q', 'rtspsrc', `location=${uri}`, `user-id=${user}`, `user-pw=${password}`,
    `protocols=${transport === 'tcp' ? 'tcp' : 'udp'}`, '!', ...depay, '!', 'fakesink', `num-buffers=${count}`]);
}

module.exports = { probe, frames, lumaOfOneFrame, gstreamerPlays, withCredentials };
