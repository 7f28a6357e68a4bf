'use strict';
// One `sensorctl serve --onvif-users` on a free loopback port, in a state
// folder of its own below the test's temporary folder, and what the tests
// read back from it: the serve API (settings, style, calls the simulated
// processor heard, the event stream) and the files it leaves on disk.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

// Waits end as soon as what they wait for happens; the bound only keeps a
// broken run from hanging (a sanitizer build on a loaded machine is slow).
const PATIENCE_MS = 30000;

const USER = 'operator';
const PASSWORD = 'Gr33n-Lantern';

function program() {
  const found = process.env.SENSORCTL;
  if (!found) throw new Error('set SENSORCTL to the built sensorctl program (scripts/test-onvif does)');
  return found;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

class Serve {
  // extra: more arguments of serve ('--rtsp-port', '0').
  static async start(profile, scratch, extra = []) {
    const serve = new Serve(profile, fs.mkdtempSync(path.join(scratch, profile + '-')), extra);
    await serve.waitForUrl();
    return serve;
  }

  constructor(profile, folder, extra = []) {
    this.profile = profile;
    this.folder = folder;
    this.state = path.join(folder, 'state');
    this.usersFile = path.join(folder, 'onvif-users');
    fs.writeFileSync(this.usersFile, `# ONVIF users of the test\n${USER}:${PASSWORD}\n`, { mode: 0o600 });
    this.outPath = path.join(folder, 'serve.out');
    this.errPath = path.join(folder, 'serve.err');
    const env = { ...process.env, HOME: folder, XDG_STATE_HOME: folder, SENSOR_HOST_WAIT_US: '0' };
    delete env.SENSOR_CLOCK;
    this.process = spawn(program(),
      ['--root', this.state, '--profile', profile, 'serve', '--listen', '127.0.0.1:0', '--onvif-users', this.usersFile,
        ...extra],
      { env, stdio: ['ignore', fs.openSync(this.outPath, 'w'), fs.openSync(this.errPath, 'w')] });
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve({ code, signal })));
  }

  async waitForUrl() {
    const deadline = Date.now() + PATIENCE_MS;
    while (Date.now() < deadline) {
      const found = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(this.out());
      if (found) {
        this.port = Number(found[1]);
        const streams = /streams at rtsp:\/\/127\.0\.0\.1:(\d+)\//.exec(this.out());
        this.rtspPort = streams ? Number(streams[1]) : undefined;
        this.simulatedPicture = /streams at rtsp:\S+ of the simulated picture/.test(this.out());
        this.mark = (await this.api('GET', '/api/calls')).next;
        return;
      }
      if (this.process.exitCode !== null) break;
      await sleep(50);
    }
    await this.stop();
    throw new Error(`serve did not start: ${this.out()} ${this.err()}`);
  }

  out() {
    return fs.readFileSync(this.outPath, 'utf8');
  }

  err() {
    return fs.readFileSync(this.errPath, 'utf8');
  }

  async stop() {
    if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill('SIGTERM');
    return this.exited;
  }

  // The serve API: the answer's JSON (errors included).
  api(method, route, body) {
    const data = body === undefined ? null : Buffer.from(JSON.stringify(body));
    const headers = data ? { 'Content-Type': 'application/json', 'Content-Length': data.length } : {};
    return new Promise((resolve, reject) => {
      const request = http.request({ host: '127.0.0.1', port: this.port, path: route, method, headers,
        timeout: PATIENCE_MS }, (response) => {
        const parts = [];
        response.on('data', (part) => parts.push(part));
        response.on('end', () => {
          try {
            resolve(JSON.parse(Buffer.concat(parts).toString('utf8')));
          } catch (error) {
            reject(new Error(`${method} ${route}: not JSON (${response.statusCode})`));
          }
        });
      });
      request.on('error', reject);
      request.end(data);
    });
  }

  async device() {
    return this.api('GET', '/api/device');
  }

  // A setting's value in the current scheme, as the page sees it.
  async value(channel, key) {
    return (await this.api('GET', `/api/settings/${key}?channel=${channel}`)).value;
  }

  async scheme(channel) {
    return (await this.api('GET', `/api/scheme?channel=${channel}`)).scheme;
  }

  // The fitted style of a channel, by key: what the page is drawn from.
  async style(channel) {
    const style = await this.api('GET', `/api/style?channel=${channel}`);
    const byKey = new Map();
    for (const tab of style.tabs) for (const setting of tab.settings) byKey.set(setting.key, setting);
    return byKey;
  }

  // What the processor was sent since the last call: [{channel, command, value, result}].
  async heard() {
    const answer = await this.api('GET', `/api/calls?since=${this.mark}`);
    this.mark = answer.next;
    return answer.calls.filter((call) => call.kind === 'set');
  }

  // The records (key -> value) of a scheme's parameter file; channel 2 is
  // the thermal channel, whose files have a name of their own.
  savedRecords(channel, scheme) {
    const name = channel === 2 ? `sensor-thermal${scheme}.cfg` : `sensor${scheme}.cfg`;
    const bytes = fs.readFileSync(path.join(this.state, 'mnt/mtd/code/config_file', name));
    const records = new Map();
    for (let at = 0; at + 8 <= bytes.length; at += 8) records.set(bytes.readUInt32LE(at), bytes.readInt32LE(at + 4));
    return records;
  }

  // Every parameter file and the version stamp, with their bytes.
  savedFiles() {
    const folder = path.join(this.state, 'mnt/mtd/code/config_file');
    const files = {};
    for (const name of fs.readdirSync(folder).sort()) files[name] = fs.readFileSync(path.join(folder, name)).toString('hex');
    return files;
  }

  // The event stream as a page reads it, collected until close().
  events() {
    const seen = [];
    let waiting = [];
    const request = http.get({ host: '127.0.0.1', port: this.port, path: '/api/events',
      headers: { Accept: 'text/event-stream' } }, (response) => {
      let buffer = '';
      response.setEncoding('utf8');
      response.on('data', (text) => {
        buffer += text;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const type = /^event: (.*)$/m.exec(block);
          const data = /^data: (.*)$/m.exec(block);
          if (type && data) seen.push({ type: type[1], data: JSON.parse(data[1]) });
        }
        waiting = waiting.filter((wait) => !wait());
      });
    });
    request.on('error', () => {});
    const connected = new Promise((resolve) => request.on('response', resolve));
    return {
      connected,
      seen,
      // The first event that matches, waiting for it if need be.
      waitFor(match) {
        return new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error('no such event: ' + JSON.stringify(seen))), PATIENCE_MS);
          const check = () => {
            const found = seen.find(match);
            if (found) {
              clearTimeout(timer);
              resolve(found);
            }
            return Boolean(found);
          };
          if (!check()) waiting.push(check);
        });
      },
      close() {
        request.destroy();
      },
    };
  }
}

function scratchFolder() {
  const base = process.env.TEST_TMPDIR || os.tmpdir();
  return fs.mkdtempSync(path.join(base, 'sensorctl-onvif-'));
}

module.exports = { Serve, USER, PASSWORD, scratchFolder };
