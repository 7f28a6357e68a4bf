'use strict';
// ONVIF snapshots, for every sample profile: npm `onvif` asks GetSnapshotUri
// for each media profile, the address is fetched with the same user and
// password through `node-onvif`'s HTTP Digest client, and Pillow (Debian's
// python3-pil) decodes a JPEG of the profile's resolution. A wrong password
// gets 401 and its Digest challenge, never a picture.
//
// Run with scripts/test-onvif, or:
//   SENSORCTL=build/tools/sensorctl/sensorctl node --test tools/sensorctl/tests/onvif/

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const url = require('node:url');
const { after, before, describe, it } = require('node:test');

const { Cam } = require('onvif');
const digestClient = require('node-onvif/lib/modules/http-auth.js');
const { Serve, USER, PASSWORD, scratchFolder } = require('./serve.js');

const PROFILES = (process.env.ONVIF_PROFILES || 'box,dome,thermal,lpr').split(',');
const scratch = scratchFolder();
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

function call(cam, method, ...args) {
  return new Promise((resolve, reject) => cam[method](...args, (error, data) => (error ? reject(error) : resolve(data))));
}

// GET through the Digest client: {status, type, body, challenge}.
function fetchWithDigest(address, user, password) {
  const target = url.parse(address);
  return new Promise((resolve, reject) => {
    const request = digestClient.request({ protocol: target.protocol, hostname: target.hostname, port: target.port,
                                           path: target.path, method: 'GET', auth: user + ':' + password }, (res) => {
      const parts = [];
      res.on('data', (part) => parts.push(part));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'],
                                    challenge: res.headers['www-authenticate'], body: Buffer.concat(parts) }));
      res.on('error', reject);
    });
    request.on('error', reject);
    request.end();
  });
}

// The size Pillow decodes, or its complaint.
function decodedSize(file) {
  const script = 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\nprint(im.format, im.size[0], im.size[1])';
  const [format, width, height] = execFileSync('/usr/bin/python3', ['-c', script, file], { encoding: 'utf8' }).trim().split(' ');
  return { format, width: Number(width), height: Number(height) };
}

for (const profile of PROFILES) {
  describe(`the ${profile} profile's snapshots`, () => {
    let serve;
    let cam;
    before(async () => {
      serve = await Serve.start(profile, scratch);
      cam = new Cam({ hostname: '127.0.0.1', port: serve.port, username: USER, password: PASSWORD,
                      autoconnect: false, timeout: 30000 });
      await call(cam, 'connect');
    });
    after(async () => {
      const end = await serve.stop();
      assert.equal(end.code, 0, serve.err());
      assert.doesNotMatch(serve.err(), new RegExp(PASSWORD));
    });

    it('hands out a snapshot address that gives a JPEG of the profile\'s size', async () => {
      assert.ok(cam.profiles.length > 0);
      for (const media of cam.profiles) {
        const token = media.$.token;
        const uri = await call(cam, 'getSnapshotUri', { profileToken: token });
        assert.match(uri.uri, new RegExp(`^http://127\\.0\\.0\\.1:${serve.port}/onvif/snapshot/${token}\\.jpg$`));
        const answer = await fetchWithDigest(uri.uri, USER, PASSWORD);
        assert.equal(answer.status, 200, answer.body.toString());
        assert.equal(answer.type, 'image/jpeg');
        const file = path.join(serve.folder, token + '.jpg');
        fs.writeFileSync(file, answer.body);
        const resolution = media.videoEncoderConfiguration.resolution;
        assert.deepEqual(decodedSize(file),
                         { format: 'JPEG', width: Number(resolution.width), height: Number(resolution.height) });
      }
    });

    it('asks a wrong password again and shows it nothing', async () => {
      const token = cam.profiles[0].$.token;
      const uri = await call(cam, 'getSnapshotUri', { profileToken: token });
      const answer = await fetchWithDigest(uri.uri, USER, PASSWORD + 'x');
      assert.equal(answer.status, 401);
      assert.match(answer.challenge, /^Digest realm="[^"]+", qop="auth", nonce="[0-9a-f]{48}", algorithm=MD5/);
      assert.notEqual(answer.type, 'image/jpeg');
    });

    it('refuses a profile it does not have', async () => {
      await assert.rejects(call(cam, 'getSnapshotUri', { profileToken: 'Profile_99' }), /no profile Profile_99/);
    });
  });
}
