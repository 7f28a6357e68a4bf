'use strict';
// Two ONVIF clients written elsewhere (`onvif` and `node-onvif`) against
// `sensorctl serve --onvif-users` on loopback, for every sample profile: one
// server per profile, both clients in turn. Each check also reads what the
// simulated processor heard and what is on disk, through the serve API and
// the state folder.
//
// Run with scripts/test-onvif, or:
//   SENSORCTL=build-asan/tools/sensorctl/sensorctl node --test tools/sensorctl/tests/onvif/

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { after, before, describe, it } = require('node:test');

const { CLIENTS, list } = require('./clients.js');
const { Serve, USER, PASSWORD, scratchFolder } = require('./serve.js');

const PROFILES = (process.env.ONVIF_PROFILES || 'box,dome,thermal,lpr').split(',');

// Keys of the key-command map the checks read (their processor commands are the same numbers).
const KEY = {
  brightness: 34, exposureMode: 16, blcSwitch: 128, blcLevel: 130, dnMode: 144, wbMode: 768, redGain: 770,
  blueGain: 771, focusMode: 1536, focusPosition: 1552, focusNear: 1553, focusFar: 1554, sharpness: 2321,
  saturation: 2337, contrast: 2353, wdrMode: 2368, wdrLevel: 2369,
};

// Options that are one slider of the style each, and enumerations whose
// ONVIF names stand for these values of their key.
const SLIDER_OPTIONS = [
  ['Brightness', KEY.brightness], ['ColorSaturation', KEY.saturation], ['Contrast', KEY.contrast],
  ['Sharpness', KEY.sharpness], ['WhiteBalance/YrGain', KEY.redGain], ['WhiteBalance/YbGain', KEY.blueGain],
  ['WideDynamicRange/Level', KEY.wdrLevel], ['BacklightCompensation/Level', KEY.blcLevel],
];
const CHOICE_OPTIONS = [
  ['WhiteBalance/Mode', KEY.wbMode, { AUTO: 0, MANUAL: 1 }],
  ['IrCutFilterModes', KEY.dnMode, { ON: 1, OFF: 2, AUTO: 0 }],
  ['Exposure/Mode', KEY.exposureMode, { AUTO: 0, MANUAL: 1 }],
  ['Focus/AutoFocusModes', KEY.focusMode, { AUTO: 0, MANUAL: 1 }],
  ['WideDynamicRange/Mode', KEY.wdrMode, { OFF: 0, ON: 1 }],
  ['BacklightCompensation/Mode', KEY.blcSwitch, { OFF: 0, ON: 1 }],
];
// How a setting reads: the name of its value, other values as the nearest mode.
const WB_NAME = (value) => (value === 1 ? 'MANUAL' : 'AUTO');
const IR_CUT_NAME = (value) => ({ 1: 'ON', 2: 'OFF' }[value] || 'AUTO');

function at(tree, path) {
  return path.split('/').reduce((node, name) => (node === undefined ? undefined : node[name]), tree);
}

// A value inside a slider's range at a fraction of it.
function within(slider, fraction) {
  return slider.min + Math.round((slider.max - slider.min) * fraction);
}

// {command: value} of the sets a channel's processor heard.
function setsOn(calls, channel) {
  const sets = {};
  for (const call of calls) if (call.channel === channel) sets[call.command] = call.value;
  return sets;
}

const NOT_AUTHORIZED = /Sender not authorized/;
const scratch = scratchFolder();
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

for (const profile of PROFILES) {
  describe(`the ${profile} profile`, () => {
    let serve;
    let channels;  // the device's channels, in the order of their video sources
    before(async () => {
      serve = await Serve.start(profile, scratch);
      channels = (await serve.device()).channels;
    });
    after(async () => {
      const end = await serve.stop();
      assert.equal(end.code, 0, serve.err());
      // The tool's own lines only: nothing the library prints (the style it hands out) reaches them.
      const lines = serve.out().trim().split('\n');
      assert.equal(lines.length, 2, serve.out());
      assert.match(lines[0], /; ONVIF at http:\/\/127\.0\.0\.1:\d+\/onvif\/device_service;/);
      assert.equal(lines[1], 'stopped; every channel released');
      // Refusals are logged with the user at most, never a password.
      assert.doesNotMatch(serve.err(), new RegExp(PASSWORD));
    });

    CLIENTS.forEach((Client, index) => describe(Client.label, () => {
      let client;
      let sources;
      // Each client aims at its own values, so that each of its changes is one.
      const share = [0.3, 0.7][index];
      const each = async (check) => {
        for (let i = 0; i < sources.length; ++i) await check(sources[i], channels[i].number, channels[i]);
      };
      before(async () => {
        client = new Client(serve.port, USER, PASSWORD);
        const connected = await client.connect();
        sources = connected.sources;
        assert.equal(connected.information.Model, (await serve.device()).hardware_model);
      });

      it('finds one video source per channel and reads its settings', async () => {
        assert.deepEqual(sources, channels.map((channel, i) => `VideoSource_${i + 1}`));
        const files = serve.savedFiles();
        await serve.heard();
        await each(async (source, channel) => {
          const style = await serve.style(channel);
          const settings = await client.settings(source);
          assert.equal(settings.Brightness, await serve.value(channel, KEY.brightness));
          if (style.has(KEY.wbMode)) assert.equal(settings.WhiteBalance.Mode, WB_NAME(await serve.value(channel, KEY.wbMode)));
          else assert.equal(settings.WhiteBalance, undefined);
          if (style.has(KEY.dnMode)) assert.equal(settings.IrCutFilter, IR_CUT_NAME(await serve.value(channel, KEY.dnMode)));
          else assert.equal(settings.IrCutFilter, undefined);
        });
        assert.deepEqual(await serve.heard(), [], 'reading sends nothing');
        assert.deepEqual(serve.savedFiles(), files);
      });

      it('offers the ranges and choices of the fitted style', async () => {
        await each(async (source, channel) => {
          const style = await serve.style(channel);
          const options = await client.options(source);
          for (const [path, key] of SLIDER_OPTIONS) {
            const slider = style.get(key);
            const offered = at(options, path);
            if (slider && slider.type === 'slider') assert.deepEqual(offered, { Min: slider.min, Max: slider.max }, path);
            else assert.equal(offered, undefined, path);
          }
          for (const [path, key, names] of CHOICE_OPTIONS) {
            const items = style.has(key) ? style.get(key).items.map((item) => item.value) : [];
            const expected = Object.keys(names).filter((name) => items.includes(names[name]));
            assert.deepEqual(list(at(options, path)).sort(), expected.sort(), path);
          }
        });
      });

      it('sets brightness and white balance, reads them back, and saves them', async () => {
        await each(async (source, channel) => {
          const style = await serve.style(channel);
          const brightness = within(style.get(KEY.brightness), share);
          const wanted = { [KEY.brightness]: brightness };
          const settings = { brightness };
          const whiteBalance = style.has(KEY.wbMode) && style.has(KEY.redGain) && style.has(KEY.blueGain);
          if (whiteBalance) {
            settings.whiteBalance = { mode: 'MANUAL', crGain: within(style.get(KEY.redGain), share / 2),
              cbGain: within(style.get(KEY.blueGain), 1 - share / 2) };
            Object.assign(wanted, { [KEY.wbMode]: 1, [KEY.redGain]: settings.whiteBalance.crGain,
              [KEY.blueGain]: settings.whiteBalance.cbGain });
          }
          // Only what changes reaches the processor.
          const changed = {};
          for (const [key, value] of Object.entries(wanted))
            if ((await serve.value(channel, Number(key))) !== value) changed[key] = value;
          await serve.heard();
          const events = serve.events();
          await events.connected;

          await client.setSettings(source, settings);

          const read = await client.settings(source);
          assert.equal(read.Brightness, brightness);
          if (whiteBalance)
            assert.deepEqual([read.WhiteBalance.Mode, read.WhiteBalance.CrGain, read.WhiteBalance.CbGain],
              ['MANUAL', settings.whiteBalance.crGain, settings.whiteBalance.cbGain]);
          assert.deepEqual(setsOn(await serve.heard(), channel), changed);
          const saved = serve.savedRecords(channel, await serve.scheme(channel));
          for (const [key, value] of Object.entries(wanted)) {
            assert.equal(saved.get(Number(key)), value, `key ${key} on disk`);
            assert.equal(await serve.value(channel, Number(key)), value, `key ${key} on the page`);
          }
          // Open pages hear of it, and that it is saved.
          const told = await events.waitFor((event) => event.type === 'settings' && event.data.origin === 'onvif');
          assert.equal(told.data.channel, channel);
          assert.equal(told.data.values[KEY.brightness], brightness);
          // ONVIF saves what it sets: the scheme matches its file again.
          const savedEvent = await events.waitFor((event) => event.type === 'saved' && event.data.channel === channel);
          assert.equal(savedEvent.data.unsaved, false);
          events.close();

          // A value out of range, and white balance where the style has none, change nothing.
          const files = serve.savedFiles();
          await assert.rejects(client.setSettings(source, { brightness: style.get(KEY.brightness).max + 1 }),
            /Brightness/);
          if (!whiteBalance)
            await assert.rejects(client.setSettings(source, { whiteBalance: { mode: 'MANUAL' } }), /not offered/);
          assert.deepEqual(await serve.heard(), []);
          assert.deepEqual(serve.savedFiles(), files);
          assert.equal(await serve.value(channel, KEY.brightness), brightness);
        });
      });

      it('moves the focus and stops', async () => {
        await each(async (source, channel) => {
          const slider = (await serve.style(channel)).get(KEY.focusPosition);
          const moves = await client.moveOptions(source);
          const files = serve.savedFiles();
          await serve.heard();
          if (!slider) {
            assert.equal(moves.Absolute, undefined);
            assert.equal(moves.Continuous, undefined);
            await assert.rejects(client.move(source, { absolute: { position: 1 } }), /not offered/);
            assert.deepEqual(await serve.heard(), []);
            return;
          }
          assert.deepEqual(moves.Absolute.Position, { Min: slider.min, Max: slider.max });
          const position = within(slider, share);
          await client.move(source, { absolute: { position } });
          assert.equal(setsOn(await serve.heard(), channel)[KEY.focusPosition], position);
          const status = await client.status(source);
          assert.deepEqual([status.FocusStatus20.Position, status.FocusStatus20.MoveStatus], [position, 'IDLE']);
          assert.equal((await serve.api('GET', `/api/lens?channel=${channel}`)).focus, position);
          // Moving by hand turns autofocus off, in the scheme as on the page.
          assert.equal(await serve.value(channel, KEY.focusMode), 1);
          assert.equal((await client.settings(source)).Focus.AutoFocusMode, 'MANUAL');

          if (moves.Continuous) {
            await client.move(source, { continuous: { speed: 0.5 } });
            await client.move(source, { continuous: { speed: -0.5 } });
            const steps = setsOn(await serve.heard(), channel);
            assert.ok(KEY.focusFar in steps && KEY.focusNear in steps, JSON.stringify(steps));
          }
          await client.stop(source);
          assert.deepEqual(await serve.heard(), [], 'a step ends by itself: Stop has nothing to send');
          await assert.rejects(client.move(source, { absolute: { position: slider.max + 1 } }), /Position/);
          assert.deepEqual(await serve.heard(), []);
          // A lens move is no setting: nothing is saved.
          assert.deepEqual(serve.savedFiles(), files);
        });
      });

      it('lists the schemes as presets and switches one', async () => {
        await each(async (source, channel, info) => {
          const presets = await client.presets(source);
          assert.deepEqual(presets.map((preset) => preset.$.token),
            Array.from({ length: info.schemes }, (_, i) => `Scheme${i + 1}`));
          const scheme = await serve.scheme(channel);
          assert.equal((await client.currentPreset(source)).$.token, `Scheme${scheme + 1}`);

          const files = serve.savedFiles();
          for (const target of [scheme === 0 ? 1 : 0, scheme]) {
            const before = await serve.value(channel, KEY.brightness);
            const brightness = serve.savedRecords(channel, target).get(KEY.brightness);
            await serve.heard();
            await client.setPreset(source, `Scheme${target + 1}`);
            assert.equal(await serve.scheme(channel), target);
            assert.equal((await client.currentPreset(source)).$.token, `Scheme${target + 1}`);
            // The scheme's file is what the processor is given.
            assert.equal(await serve.value(channel, KEY.brightness), brightness);
            const heard = setsOn(await serve.heard(), channel);
            if (brightness !== before) assert.equal(heard[KEY.brightness], brightness);
            else assert.equal(heard[KEY.brightness], undefined);
          }
          await assert.rejects(client.setPreset(source, `Scheme${info.schemes + 1}`));
          assert.deepEqual(await serve.heard(), []);
          assert.deepEqual(serve.savedFiles(), files, 'switching schemes saves none');
        });
      });

      it('is refused with a wrong password or an unknown user', async () => {
        const files = serve.savedFiles();
        await serve.heard();
        for (const [user, password] of [[USER, 'Wrong-' + PASSWORD], ['intruder', PASSWORD]]) {
          const intruder = new Client(serve.port, user, password);
          // onvif connects (its refused media calls only warn); node-onvif does not. Either way nothing signed passes.
          const failed = await intruder.connect().then(() => null, (error) => error);
          if (failed) assert.match(failed.message, NOT_AUTHORIZED);
          await each(async (source) => {
            await assert.rejects(intruder.settings(source), NOT_AUTHORIZED);
            await assert.rejects(intruder.setSettings(source, { brightness: 1 }), NOT_AUTHORIZED);
          });
        }
        assert.deepEqual(await serve.heard(), []);
        assert.deepEqual(serve.savedFiles(), files);
        assert.match(serve.err(), /refused: unknown user 'intruder'/);
        assert.doesNotMatch(serve.err(), /Wrong-/);
      });

      it('is refused a replayed nonce', async () => {
        await each(async (source, channel) => {
          const slider = (await serve.style(channel)).get(KEY.brightness);
          const first = within(slider, share / 2);
          const second = first + 1;
          await client.setSettings(source, { brightness: first });
          const captured = client.lastRequest;
          await client.setSettings(source, { brightness: second });
          await serve.heard();
          const files = serve.savedFiles();

          await assert.rejects(client.replay(captured), NOT_AUTHORIZED);
          assert.equal(await serve.value(channel, KEY.brightness), second);
          assert.deepEqual(await serve.heard(), []);
          assert.deepEqual(serve.savedFiles(), files);
          assert.match(serve.err(), /nonce already used/);
        });
      });
    }));
  });
}
