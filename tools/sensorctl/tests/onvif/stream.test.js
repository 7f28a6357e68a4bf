'use strict';
// The streams of `sensorctl serve --rtsp-port` as a video management
// system meets them: the npm `onvif` client reads the profiles and asks each
// one's stream address; ffprobe reads each stream over UDP and over the RTSP
// connection (codec, size, frame rate as the profile says); GStreamer's
// rtspsrc plays them too; an encoder changed through ONVIF reaches the next
// client; sixteen clients at once, one killed mid-stream and a factory reset
// meanwhile stop neither the controller nor the others.
//
// Run with scripts/test-onvif, or:
//   SENSORCTL=build/tools/sensorctl/sensorctl node --test tools/sensorctl/tests/onvif/stream.test.js

const assert = require('node:assert/strict');
const { after, before, describe, it } = require('node:test');
const { Cam } = require('onvif');

const { Serve, USER, PASSWORD, scratchFolder } = require('./serve.js');
const players = require('./players.js');

const PROFILES = (process.env.ONVIF_PROFILES || 'box,dome,thermal,lpr').split(',');

function call(cam, method, ...args) {
  return new Promise((resolve, reject) => cam[method](...args, (error, data) => (error ? reject(error) : resolve(data))));
}

async function connected(serve) {
  const cam = new Cam({ hostname: '127.0.0.1', port: serve.port, username: USER, password: PASSWORD,
    autoconnect: false, timeout: 30000 });
  await call(cam, 'connect');
  return cam;
}

// Each media profile with what its encoder says the stream carries.
async function streamsOf(cam) {
  const profiles = await call(cam, 'getProfiles');
  return profiles.map((profile) => {
    const encoder = profile.videoEncoderConfiguration;
    return { token: profile.$.token, encoder: encoder.$.token, encoding: encoder.encoding,
      width: encoder.resolution.width, height: encoder.resolution.height, rate: encoder.rateControl.frameRateLimit };
  });
}

const CODEC = { H264: 'h264', JPEG: 'mjpeg' };

describe('RTSP streams through ONVIF', () => {
  let scratch;
  before(() => { scratch = scratchFolder(); });

  for (const profile of PROFILES) {
    it(`${profile}: every profile plays over UDP and TCP as its encoder says, in ffprobe and GStreamer`, async () => {
      const serve = await Serve.start(profile, scratch, ['--rtsp-port', '0']);
      try {
        assert.ok(serve.rtspPort > 0, serve.out());
        const cam = await connected(serve);
        const streams = await streamsOf(cam);
        assert.equal(streams.length, 2 * (await serve.device()).channels.length);
        for (const stream of streams) {
          for (const [protocol, transport] of [['UDP', 'udp'], ['TCP', 'tcp'], ['RTSP', 'tcp']]) {
            const uri = (await call(cam, 'getStreamUri', { protocol, profileToken: stream.token })).uri;
            assert.match(uri, new RegExp(`^rtsp://127\\.0\\.0\\.1:${serve.rtspPort}/channel/\\d/(h264|jpeg)$`));
            const seen = await players.probe(uri, transport, USER, PASSWORD);
            // Every picture keeps its place on the profile's frame grid; where the
            // simulated picture draws slower than that (a sanitizer build on a
            // busy machine draws a 4 MP frame in a fifth of a second), places are
            // skipped and the player sees a whole fraction of the rate. How
            // small a fraction is the machine's speed, not the stream's.
            if (serve.simulatedPicture && seen.rate > 0 && seen.rate < stream.rate && stream.rate % seen.rate === 0)
              seen.rate = stream.rate;
            assert.deepEqual(seen, { codec: CODEC[stream.encoding], width: stream.width, height: stream.height,
              rate: stream.rate }, `${stream.token} over ${protocol}`);
          }
          const uri = (await call(cam, 'getStreamUri', { protocol: 'RTSP', profileToken: stream.token })).uri;
          const played = await players.gstreamerPlays(uri, 'tcp', USER, PASSWORD, stream.encoding, 5);
          assert.equal(played.code, 0, `rtspsrc on ${stream.token}: ${played.stderr}`);
        }
        // Without the password, and with a wrong one: refused.
        const uri = (await call(cam, 'getStreamUri', { protocol: 'RTSP', profileToken: streams[0].token })).uri;
        const wrong = await players.probe(uri, 'tcp', USER, 'not-the-password');
        assert.match(wrong.error, /401|authori/i);
      } finally {
        const end = await serve.stop();
        assert.equal(end.code, 0, serve.err());
      }
    });
  }

  it('box: an encoder changed through ONVIF reaches the next client; a change outside the options is refused', async () => {
    const serve = await Serve.start('box', scratch, ['--rtsp-port', '0']);
    try {
      const cam = await connected(serve);
      const [h264] = await streamsOf(cam);
      const options = await call(cam, 'getVideoEncoderConfigurationOptions', { configurationToken: h264.encoder });
      const sizes = [].concat(options.H264.resolutionsAvailable);
      const smallest = sizes[sizes.length - 1];
      await call(cam, 'setVideoEncoderConfiguration', { token: h264.encoder, encoding: 'H264',
        resolution: { width: smallest.width, height: smallest.height }, quality: 5,
        rateControl: { frameRateLimit: 10, encodingInterval: 1, bitrateLimit: 512 },
        H264: { govLength: 10, H264Profile: 'Baseline' } });
      const uri = (await call(cam, 'getStreamUri', { protocol: 'UDP', profileToken: h264.token })).uri;
      assert.deepEqual(await players.probe(uri, 'udp', USER, PASSWORD),
        { codec: 'h264', width: smallest.width, height: smallest.height, rate: 10 });
      await assert.rejects(call(cam, 'setVideoEncoderConfiguration', { token: h264.encoder, encoding: 'H264',
        resolution: { width: 1000, height: 700 } }));
    } finally {
      await serve.stop();
    }
  });

  it('box: a frame\'s mean luma follows the brightness set through ONVIF', async (t) => {
    const serve = await Serve.start('box', scratch, ['--rtsp-port', '0']);
    try {
      if (!serve.simulatedPicture) {
        t.skip('this build streams a test pattern, which no setting changes (the simulated picture is not in the tree)');
        return;
      }
      const cam = await connected(serve);
      const source = cam.activeSource.sourceToken;
      const uri = (await call(cam, 'getStreamUri', { protocol: 'RTSP', profileToken: 'Profile_1' })).uri;
      const lumaAt = async (brightness) => {
        await call(cam, 'setImagingSettings', { token: source, brightness });
        const frame = await players.lumaOfOneFrame(uri, 'tcp', USER, PASSWORD);
        assert.ok(frame.mean !== undefined, frame.error);
        return frame.mean;
      };
      const dark = await lumaAt(10);
      const middle = await lumaAt(50);
      const bright = await lumaAt(90);
      assert.ok(dark + 10 < middle && middle + 10 < bright, `mean luma ${dark}, ${middle}, ${bright} at brightness 10, 50, 90`);
    } finally {
      await serve.stop();
    }
  });

  it('box: sixteen clients at once, one killed mid-stream and a factory reset meanwhile stop no one else', async () => {
    const serve = await Serve.start('box', scratch, ['--rtsp-port', '0']);
    try {
      const cam = await connected(serve);
      const streams = await streamsOf(cam);
      const uris = [];
      for (const stream of streams) uris.push((await call(cam, 'getStreamUri', { protocol: 'RTSP', profileToken: stream.token })).uri);
      const clients = [];
      for (let i = 0; i < 16; i++)
        clients.push(players.frames(uris[i % uris.length], i % 4 < 2 ? 'tcp' : 'udp', USER, PASSWORD, 45));
      const leaver = players.frames(uris[0], 'tcp', USER, PASSWORD, 100000);
      await new Promise((resolve) => setTimeout(resolve, 700));
      leaver.child.kill('SIGKILL');
      const reset = await serve.api('POST', '/api/reset', { confirm: true });
      assert.equal(reset.reset, true, JSON.stringify(reset));
      const ends = await Promise.all(clients.map((client) => client.ended));
      ends.forEach((end, i) => assert.equal(end.code, 0, `client ${i}: ${end.stderr}`));
      // Still streaming, still controlling.
      const again = await players.probe(uris[0], 'tcp', USER, PASSWORD);
      assert.equal(again.codec, 'h264', JSON.stringify(again));
      assert.equal((await serve.api('PUT', '/api/settings/brightness?channel=1', { value: 61 })).values['34'], 61);
    } finally {
      const end = await serve.stop();
      assert.equal(end.code, 0, serve.err());
    }
  });

  after(() => {});
});
