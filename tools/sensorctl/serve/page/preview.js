// The live picture: the channel's snapshot at the preview width, fetched
// again once the last one is on screen, at most every kInterval ms, and not
// at all while the page is hidden. A change the page sends asks for the next
// picture at once, so it shows in the very next frame drawn. This needs no
// streaming from the server: one ordinary request a picture.
import { state } from './state.js';

const kInterval = 200;
let running = false;
let wake = null;   // ends the pause before the next picture
let shown = null;  // the object URL on screen

function pause(ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    wake = () => {
      clearTimeout(timer);
      resolve();
    };
  });
}

function show(blob) {
  return new Promise((resolve) => {
    const image = document.getElementById('preview-image');
    const url = URL.createObjectURL(blob);
    image.onload = () => {
      if (shown) URL.revokeObjectURL(shown);
      shown = url;
      resolve();
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      resolve();
    };
    image.src = url;
  });
}

function previewWidth() {
  const image = document.getElementById('preview-image');
  const wanted = Math.round((image.clientWidth || 480) * (window.devicePixelRatio || 1));
  // A few widths only, so that every page asks for one the server has drawn.
  return wanted > 800 ? 960 : wanted > 500 ? 640 : 480;
}

async function loop() {
  if (running) return;
  running = true;
  const info = document.getElementById('preview-info');
  while (!document.hidden) {
    const began = performance.now();
    const channel = state.channel || 1;
    const format = state.device && state.device.channels.find((c) => c.number === channel);
    try {
      const headers = {};
      if (state.token) headers.Authorization = 'Bearer ' + state.token;
      const width = Math.min(previewWidth(), format ? format.width || 4096 : 4096);
      const response = await fetch('/api/channels/' + channel + '/snapshot.jpg?width=' + width,
                                   { headers, cache: 'no-store' });
      if (response.ok) {
        await show(await response.blob());
        info.textContent = '#' + (response.headers.get('X-Frame') || '');
      } else if (response.status !== 503) {
        info.textContent = 'HTTP ' + response.status;
        await pause(2000);  // the token is asked for by the page's own requests
      }
    } catch (error) {
      info.textContent = '–';
      await pause(2000);
    }
    await pause(Math.max(0, kInterval - (performance.now() - began)));
  }
  running = false;
}

// Asks for the next picture now (after a change).
export function previewSoon() {
  if (wake) wake();
}

export function startPreview() {
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) loop();
    else previewSoon();  // the loop sees the page hidden and stops
  });
  if (!document.hidden) loop();
}
