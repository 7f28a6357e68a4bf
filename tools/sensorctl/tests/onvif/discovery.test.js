'use strict';
// WS-Discovery of `sensorctl serve --discovery IFACE`, on a network the
// test makes itself (netlab.js: namespaces, a bridge, veth pairs; no
// address outside them): the Hello at start and the Bye at stop heard on
// the group; npm `onvif` and `node-onvif` find the camera with their own
// probes, connect, and get the stream and snapshot addresses; malformed,
// oversized and tiny datagrams get no answer; NonDiscoverable silences it.
// Skipped, with the reason, where namespaces cannot be made (not root).

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { describe, it } = require('node:test');

const { NetLab } = require('./netlab.js');
const { USER, PASSWORD, fleet, report, runClient, startCamera, stopCamera, waitServing } = require('./fleet.js');

const UNAVAILABLE = NetLab.unavailable();

function program() {
  const found = process.env.SENSORCTL;
  if (!found) throw new Error('set SENSORCTL to the built sensorctl program (scripts/test-onvif does)');
  return found;
}

function probe(messageId, padding = '') {
  return '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" ' +
    'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" ' +
    'xmlns:dn="http://www.onvif.org/ver10/network/wsdl"><s:Header>' +
    '<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>' +
    `<a:MessageID>${messageId}</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>${padding}` +
    '</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>';
}

describe('WS-Discovery in network namespaces', { skip: UNAVAILABLE || false }, () => {
  it('two cameras: both clients find each, connect and get the stream and snapshot addresses', async () => {
    const result = await fleet(2, 'box', program());
    const { problems } = report(result);
    assert.deepEqual(problems, []);
    for (const camera of result.cameras) {
      assert.match(camera.uri, new RegExp(`^rtsp://${camera.host.replace(/\./g, '\\.')}:554/channel/1/h264$`));
      // The snapshot comes with the simulated picture; until then the standard fault.
      if (typeof camera.snapshot === 'string') assert.match(camera.snapshot, /^http:\/\//);
      else assert.match(camera.snapshot.fault, /not offered|ActionNotSupported/i);
    }
    assert.deepEqual(result.nodeOnvif.map((device) => device.xaddrs[0]).sort(),
      result.cameras.map((camera) => `http://${camera.host}:80/onvif/device_service`).sort());
  });

  it('Hello and Bye; bad datagrams unanswered; NonDiscoverable is silent', async () => {
    const scratch = fs.mkdtempSync(path.join(process.env.TEST_TMPDIR || os.tmpdir(), 'sensorctl-discovery-'));
    const lab = new NetLab();
    try {
      const listener = lab.add();
      const client = lab.add();
      let ready;
      const listening = new Promise((resolve) => { ready = resolve; });
      const heard = runClient(lab, listener, { job: 'listen', seconds: 10,
        onLine: (out) => { if (out.includes('listening')) ready(); } });
      await listening;
      const loud = startCamera(lab, scratch, program(), 'box');
      const quiet = startCamera(lab, scratch, program(), 'box');
      await Promise.all([waitServing(loud), waitServing(quiet)]);
      const urnOf = (reply) => /<wsa:Address>([^<]+)<\/wsa:Address>/.exec(reply)[1];

      const good = probe('urn:uuid:11111111-2222-4333-8444-555555555555');
      const answers = await runClient(lab, client, { job: 'datagrams', to: loud.member.address, datagrams: [
        good,
        'not XML at all',
        good.replace('</s:Envelope>', ''),
        probe('urn:uuid:big', `<x:Pad xmlns:x="urn:x">${'p'.repeat(6000)}</x:Pad>`),
        // A short question for a long answer: no amplifier.
        '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing">' +
          '<s:Header><a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action><a:MessageID>m</a:MessageID>' +
          '</s:Header><s:Body><d:Probe xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery"/></s:Body></s:Envelope>',
      ] });
      assert.equal(answers.replies[0].length, 1, 'the probe is answered');
      const [reply] = answers.replies[0];
      assert.ok(reply.includes(`<d:XAddrs>http://${loud.member.address}:80/onvif/device_service</d:XAddrs>`), reply);
      assert.ok(reply.length <= 3 * good.length, `${reply.length} bytes for ${good.length}`);
      assert.deepEqual(answers.replies.slice(1), [[], [], [], []]);
      const loudUrn = urnOf(reply);

      // NonDiscoverable through the Device service: no answers, no Bye.
      const before = await runClient(lab, client, { job: 'datagrams', to: quiet.member.address, datagrams: [good] });
      const quietUrn = urnOf(before.replies[0][0]);
      assert.notEqual(quietUrn, loudUrn, 'each camera has an address of its own');
      const set = await runClient(lab, client, { job: 'mode', host: quiet.member.address, user: USER, password: PASSWORD,
        mode: 'NonDiscoverable' });
      assert.equal(set.mode, 'NonDiscoverable', JSON.stringify(set));
      const silent = await runClient(lab, client, { job: 'datagrams', to: quiet.member.address, datagrams: [good] });
      assert.deepEqual(silent.replies, [[]]);

      assert.equal((await stopCamera(loud)).code, 0, loud.err());
      assert.equal((await stopCamera(quiet)).code, 0, quiet.err());
      const messages = (await heard).heard;
      for (const camera of [loud, quiet])
        assert.ok(messages.some((m) => m.includes('/discovery/Hello') && m.includes(`http://${camera.member.address}:80/`)),
          `Hello from ${camera.member.address}`);
      assert.ok(messages.some((m) => m.includes('/discovery/Bye') && m.includes(loudUrn)), 'Bye heard');
      assert.ok(!messages.some((m) => m.includes('/discovery/Bye') && m.includes(quietUrn)), 'no Bye when NonDiscoverable');
    } finally {
      lab.remove();
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  });
});

if (UNAVAILABLE) console.log(`# discovery tests skipped: ${UNAVAILABLE}`);
