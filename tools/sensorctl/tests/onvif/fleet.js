'use strict';
// A fleet of simulated cameras on a network of their own (netlab.js): each
// a `sensorctl serve` in its own namespace with the ONVIF services, the RTSP
// streams and WS-Discovery on its one interface; one more namespace holds
// the client (lab-client.js). scripts/fleet N runs it and prints what it
// measured; the discovery tests use the same pieces.
//   node fleet.js N [PROFILE]   (root; SENSORCTL names the program)

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');

const { NetLab } = require('./netlab.js');

const USER = 'fleet';
const PASSWORD = 'Fl33t-of-Cams';
const TOKEN = 'fleet-api-token-0123456789';
const PATIENCE_MS = 60000;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// One camera: a state folder, a users file, serve in the member's namespace.
function startCamera(lab, scratch, program, profile, extra = []) {
  const member = lab.add();
  const folder = fs.mkdtempSync(path.join(scratch, `camera-${lab.members.length}-`));
  const users = path.join(folder, 'onvif-users');
  fs.writeFileSync(users, `${USER}:${PASSWORD}\n`, { mode: 0o600 });
  const outPath = path.join(folder, 'serve.out');
  const errPath = path.join(folder, 'serve.err');
  const env = { ...process.env, HOME: folder, XDG_STATE_HOME: folder, SENSOR_HOST_WAIT_US: '0' };
  const child = lab.spawn(member, program, ['--root', path.join(folder, 'state'), '--profile', profile, 'serve',
    '--listen', '0.0.0.0:80', '--token', TOKEN, '--onvif-users', users, '--rtsp-port', '554',
    '--discovery', member.device, ...extra],
  { env, stdio: ['ignore', fs.openSync(outPath, 'w'), fs.openSync(errPath, 'w')] });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { member, folder, child, exited, out: () => fs.readFileSync(outPath, 'utf8'),
    err: () => fs.readFileSync(errPath, 'utf8') };
}

async function waitServing(camera) {
  const deadline = Date.now() + PATIENCE_MS;
  while (Date.now() < deadline) {
    if (/serving the/.test(camera.out())) return;
    if (camera.child.exitCode !== null) break;
    await sleep(50);
  }
  throw new Error(`camera ${camera.member.address} did not start: ${camera.out()} ${camera.err()}`);
}

// The resident memory of a process, in KiB.
function residentKib(pid) {
  try {
    const found = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return found ? Number(found[1]) : 0;
  } catch (error) {
    return 0;
  }
}

// lab-client.js in a member's namespace; its JSON line.
function runClient(lab, member, job, timeoutMs = 10 * PATIENCE_MS) {
  return new Promise((resolve, reject) => {
    const child = lab.spawn(member, process.execPath, [path.join(__dirname, 'lab-client.js'), JSON.stringify(job)],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (part) => {
      out += part;
      if (job.onLine) job.onLine(out);
    });
    child.stderr.on('data', (part) => { err += part; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', () => {
      clearTimeout(timer);
      const lines = out.trim().split('\n');
      try {
        resolve(JSON.parse(lines[lines.length - 1]));
      } catch (error) {
        reject(new Error(`lab client: ${out} ${err}`));
      }
    });
  });
}

async function stopCamera(camera) {
  if (camera.child.exitCode === null && camera.child.signalCode === null) camera.child.kill('SIGTERM');
  return camera.exited;
}

async function fleet(count, profile, program) {
  const scratch = fs.mkdtempSync(path.join(process.env.TEST_TMPDIR || os.tmpdir(), 'sensorctl-fleet-'));
  const lab = new NetLab();
  try {
    const startedAt = Date.now();
    const cameras = [];
    for (let i = 0; i < count; i++) cameras.push(startCamera(lab, scratch, program, profile));
    await Promise.all(cameras.map(waitServing));
    const startMs = Date.now() - startedAt;
    const idleKib = cameras.map((camera) => residentKib(camera.child.pid));
    const client = lab.add();
    const result = await runClient(lab, client, { job: 'fleet', expect: count, user: USER, password: PASSWORD,
      seconds: 30 + count / 2 });
    if (result.error) throw new Error(result.error);
    const afterKib = cameras.map((camera) => residentKib(camera.child.pid));
    const stops = await Promise.all(cameras.map(stopCamera));
    return { count, profile, startMs, idleKib, afterKib, stops, cameras: cameras.map((c) => c.member.address),
      errors: cameras.map((c) => c.err()), ...result };
  } finally {
    lab.remove();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

function mean(values) {
  return values.length ? values.reduce((a, b) => a + b, 0) / values.length : 0;
}

// What scripts/fleet prints, and whether every check held.
function report(result) {
  const problems = [];
  if (result.found !== result.count) problems.push(`the probe found ${result.found} of ${result.count}`);
  if (result.nodeOnvif.length !== result.count)
    problems.push(`node-onvif's probe found ${result.nodeOnvif.length} of ${result.count}`);
  result.cameras.forEach((camera, i) => {
    if (camera.error) problems.push(`camera ${i}: ${camera.error}`);
    else if (camera.readBack !== camera.brightness)
      problems.push(`${camera.host}: brightness ${camera.brightness} read back as ${camera.readBack}`);
    else if (!(camera.frameBytes > 0)) problems.push(`${camera.host}: no frame (${camera.frameError})`);
  });
  result.stops.forEach((stop, i) => {
    if (stop.code !== 0) problems.push(`camera ${i} ended with ${stop.code}/${stop.signal}: ${result.errors[i]}`);
  });
  const mib = (kib) => (kib / 1024).toFixed(1);
  const lines = [
    `fleet: ${result.count} ${result.profile} cameras, each in its own network namespace`,
    `  started all in           ${(result.startMs / 1000).toFixed(2)} s`,
    `  found all (one probe)    ${(result.findMs / 1000).toFixed(2)} s  (npm onvif ${result.found}, node-onvif ${result.nodeOnvif.length})`,
    `  configured all           ${(result.configureMs / 1000).toFixed(2)} s  (${result.requests} ONVIF requests, ${result.requestsPerSecond.toFixed(0)} requests/s)`,
    `  frames pulled            ${result.cameras.filter((c) => c.frameBytes > 0).length} of ${result.count} in ${(result.pullMs / 1000).toFixed(2)} s (8 players at a time, each from its RTSP DESCRIBE to one decoded frame)`,
    `  memory per camera        ${mib(mean(result.idleKib))} MiB idle, ${mib(mean(result.afterKib))} MiB after streaming (max ${mib(Math.max(...result.afterKib))})`,
  ];
  return { lines, problems };
}

async function main() {
  const count = Number(process.argv[2] || 3);
  const profile = process.argv[3] || 'box';
  const program = process.env.SENSORCTL;
  if (!program) throw new Error('set SENSORCTL to the built sensorctl program (scripts/fleet does)');
  if (!(count >= 1 && count <= 240)) throw new Error('N is 1 to 240');
  const why = NetLab.unavailable();
  if (why) {
    console.log(`fleet: skipped: cannot make network namespaces (${why})`);
    process.exit(0);
  }
  const result = await fleet(count, profile, program);
  const { lines, problems } = report(result);
  for (const line of lines) console.log(line);
  for (const problem of problems) console.log(`  FAILED: ${problem}`);
  process.exit(problems.length ? 1 : 0);
}

if (require.main === module) {
  main().catch((error) => {
    console.error(`fleet: ${error.message}`);
    process.exit(1);
  });
}

module.exports = { USER, PASSWORD, startCamera, waitServing, stopCamera, runClient, fleet, report };
