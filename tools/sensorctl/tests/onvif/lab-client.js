'use strict';
// The client side of the discovery tests and of scripts/fleet, run inside
// the client's network namespace (node lab-client.js JOB-AS-JSON): it
// prints one JSON line with what it found. Jobs:
//   {"job":"fleet","expect":N,"user":..,"password":..,"seconds":S}
//       npm onvif's probe until N cameras answered (or S seconds), then on
//       each: connect, set a brightness and read it back, ask the stream and
//       snapshot addresses, pull one frame with ffmpeg; node-onvif's probe.
//   {"job":"listen","seconds":S}   the discovery messages heard on the group
//   {"job":"datagrams","to":ADDR,"datagrams":[text...]}  sent one by one to
//       ADDR:3702; the replies each got within a second

const dgram = require('node:dgram');
const { Cam, Discovery } = require('onvif');
const NodeOnvif = require('node-onvif');

const players = require('./players.js');

function call(cam, method, ...args) {
  return new Promise((resolve, reject) => cam[method](...args, (error, data) => (error ? reject(error) : resolve(data))));
}

// At most `limit` of the jobs at once.
async function pooled(items, limit, work) {
  const results = new Array(items.length);
  let next = 0;
  async function worker() {
    while (next < items.length) {
      const index = next++;
      try {
        results[index] = await work(items[index], index);
      } catch (error) {
        results[index] = { error: String(error && error.message ? error.message : error) };
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}

function probeOnce(seconds, found, started) {
  return new Promise((resolve) => {
    const onDevice = (cam) => {
      const where = `${cam.hostname}:${cam.port}`;
      if (!found.has(where)) found.set(where, { cam, at: Date.now() - started });
    };
    Discovery.on('device', onDevice);
    Discovery.probe({ timeout: seconds * 1000 }, () => {
      Discovery.removeListener('device', onDevice);
      resolve();
    });
  });
}

async function fleet(job) {
  const started = Date.now();
  const found = new Map();
  const deadline = started + job.seconds * 1000;
  while (found.size < job.expect && Date.now() < deadline) await probeOnce(3, found, started);
  const findMs = Math.max(0, ...[...found.values()].map((entry) => entry.at));

  const cameras = [...found.values()].map((entry) => entry.cam);
  let requests = 0;
  const configureStarted = Date.now();
  const configured = await pooled(cameras, 16, async (found, index) => {
    const cam = new Cam({ hostname: found.hostname, port: found.port, username: job.user, password: job.password,
      autoconnect: false, timeout: 30000 });
    cam.on('rawRequest', () => { requests++; });
    await call(cam, 'connect');
    const source = cam.activeSource.sourceToken;
    const brightness = 20 + (index % 60);
    await call(cam, 'setImagingSettings', { token: source, brightness });
    const settings = await call(cam, 'getImagingSettings', { token: source });
    return { cam, host: found.hostname, brightness, readBack: Number(settings.brightness) };
  });
  const configureMs = Date.now() - configureStarted;

  const pullStarted = Date.now();
  const pulled = await pooled(configured, 8, async (entry) => {
    if (entry.error) return entry;
    const uri = (await call(entry.cam, 'getStreamUri', { protocol: 'RTSP' })).uri;
    let snapshot;
    try {
      snapshot = (await call(entry.cam, 'getSnapshotUri', {})).uri;
    } catch (error) {
      snapshot = { fault: String(error.message || error) };
    }
    const frame = await players.lumaOfOneFrame(uri, 'tcp', job.user, job.password);
    return { host: entry.host, brightness: entry.brightness, readBack: entry.readBack, uri, snapshot,
      frameBytes: frame.bytes || 0, frameError: frame.error };
  });

  const pullMs = Date.now() - pullStarted;
  const nodeOnvif = await NodeOnvif.startProbe();
  process.stdout.write(JSON.stringify({
    found: found.size, findMs, configureMs, pullMs, requests, requestsPerSecond: requests / Math.max(configureMs / 1000, 0.001),
    cameras: pulled, nodeOnvif: nodeOnvif.map((device) => ({ urn: device.urn, xaddrs: device.xaddrs })),
  }) + '\n');
}

async function listen(job) {
  const socket = dgram.createSocket({ type: 'udp4', reuseAddr: true });
  const heard = [];
  socket.on('message', (message) => heard.push(message.toString()));
  await new Promise((resolve) => socket.bind(3702, resolve));
  socket.addMembership('239.255.255.250');
  process.stdout.write('{"listening":true}\n');
  await new Promise((resolve) => setTimeout(resolve, job.seconds * 1000));
  socket.close();
  process.stdout.write(JSON.stringify({ heard }) + '\n');
}

async function datagrams(job) {
  const socket = dgram.createSocket('udp4');
  await new Promise((resolve) => socket.bind(0, resolve));
  const replies = [];
  for (const text of job.datagrams) {
    const got = [];
    const onMessage = (message) => got.push(message.toString());
    socket.on('message', onMessage);
    await new Promise((resolve) => socket.send(Buffer.from(text), 3702, job.to, resolve));
    await new Promise((resolve) => setTimeout(resolve, 1000));
    socket.removeListener('message', onMessage);
    replies.push(got);
  }
  socket.close();
  process.stdout.write(JSON.stringify({ replies }) + '\n');
}

// {"job":"mode","host":..,"user":..,"password":..,"mode":"NonDiscoverable"}: the
// discovery mode set through the Device service, and read back.
async function mode(job) {
  const cam = new Cam({ hostname: job.host, port: 80, username: job.user, password: job.password, autoconnect: false,
    timeout: 30000 });
  await call(cam, 'connect');
  const device = (body) => new Promise((resolve, reject) => cam._request({ service: 'device',
    body: cam._envelopeHeader() + body + cam._envelopeFooter() }, (error, data) => (error ? reject(error) : resolve(data))));
  const ns = 'http://www.onvif.org/ver10/device/wsdl';
  await device(`<SetDiscoveryMode xmlns="${ns}"><DiscoveryMode>${job.mode}</DiscoveryMode></SetDiscoveryMode>`);
  const read = await device(`<GetDiscoveryMode xmlns="${ns}"/>`);
  process.stdout.write(JSON.stringify({ mode: read[0].getDiscoveryModeResponse[0].discoveryMode[0] }) + '\n');
}

const job = JSON.parse(process.argv[2]);
({ fleet, listen, datagrams, mode })[job.job](job).then(() => process.exit(0), (error) => {
  process.stdout.write(JSON.stringify({ error: String(error && error.stack ? error.stack : error) }) + '\n');
  process.exit(1);
});
