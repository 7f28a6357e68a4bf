'use strict';
// The two ONVIF clients behind one small interface, so that every check
// runs against both. Each speaks through its own code: its requests, its
// WS-Security tokens, its HTTP and its parsing. Answers are brought to one
// shape: element names as ONVIF spells them (Brightness, WhiteBalance/Mode),
// numbers as numbers, attributes under '$'. A fault rejects with an Error
// whose message holds the fault's reason.
//
// `onvif` has an imaging module (settings, options, moves, the current
// preset); its imaging presets list is sent through its own request and
// envelope helpers. `node-onvif` 0.1.x has no imaging module at all: the
// imaging address comes from its own GetCapabilities, and the imaging
// requests are written here and sent through its own SOAP module (its
// token, its transport, its parser).

const url = require('node:url');
const { Cam } = require('onvif');
const { OnvifDevice } = require('node-onvif');
const nodeOnvifSoap = require('node-onvif/lib/modules/soap.js');

const IMAGING_NS = 'http://www.onvif.org/ver20/imaging/wsdl';

function list(value) {
  if (value === undefined || value === null) return [];
  return Array.isArray(value) ? value : [value];
}

function normalise(value) {
  if (Array.isArray(value)) return value.map(normalise);
  if (value instanceof Date) return value;
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, inner] of Object.entries(value))
      out[key === '$' ? key : key.charAt(0).toUpperCase() + key.slice(1)] = key === '$' ? inner : normalise(inner);
    return out;
  }
  if (value === 'true' || value === 'false') return value === 'true';
  if (typeof value === 'string' && /^-?\d+(\.\d+)?$/.test(value)) return Number(value);
  return value;
}

// {brightness: 60, whiteBalance: {mode: 'MANUAL'}} as schema elements, in the order given.
function schemaXml(fields) {
  return Object.entries(fields).map(([key, value]) => {
    const name = 'tt:' + key.charAt(0).toUpperCase() + key.slice(1);
    return `<${name}>${value !== null && typeof value === 'object' ? schemaXml(value) : value}</${name}>`;
  }).join('');
}

class OnvifClient {
  static get label() {
    return 'onvif';
  }

  constructor(port, user, password) {
    this.cam = new Cam({ hostname: '127.0.0.1', port, username: user, password, autoconnect: false, timeout: 30000 });
    this.warnings = [];
    this.cam.on('warning', (warning) => this.warnings.push(warning));
    this.cam.on('rawRequest', (body) => {
      this.lastRequest = body;
    });
  }

  call(method, ...args) {
    return new Promise((resolve, reject) => {
      this.cam[method](...args, (error, data) => (error ? reject(error) : resolve(data)));
    });
  }

  async connect() {
    await this.call('connect');
    const information = normalise(await this.call('getDeviceInformation'));
    return { sources: list(this.cam.videoSources).map((source) => source.$.token), information };
  }

  async settings(source) {
    return normalise(await this.call('getImagingSettings', { token: source }));
  }

  setSettings(source, settings) {
    return this.call('setImagingSettings', { token: source, ...settings });
  }

  async options(source) {
    return normalise(await this.call('getVideoSourceOptions', { token: source }));
  }

  async moveOptions(source) {
    return normalise(await this.call('imagingGetMoveOptions', { token: source }));
  }

  move(source, focus) {
    return this.call('imagingMove', { token: source, ...focus });
  }

  stop(source) {
    return this.call('imagingStop', { token: source });
  }

  async status(source) {
    return normalise(await this.call('imagingGetStatus', { token: source }));
  }

  // The client has no call for the imaging presets list: its own request
  // with its own signed envelope.
  async presets(source) {
    const data = await this.request(this.cam._envelopeHeader() +
      `<GetPresets xmlns="${IMAGING_NS}"><VideoSourceToken>${source}</VideoSourceToken></GetPresets>` +
      this.cam._envelopeFooter());
    return list(normalise(data[0].getPresetsResponse[0].preset));
  }

  async currentPreset(source) {
    return normalise(await this.call('getCurrentImagingPreset', { token: source }));
  }

  setPreset(source, token) {
    return this.call('setCurrentImagingPreset', { token: source, presetToken: token });
  }

  // A body sent again as it stands.
  replay(body) {
    return this.request(body);
  }

  request(body) {
    return new Promise((resolve, reject) => {
      this.cam._request({ service: 'imaging', body }, (error, data) => (error ? reject(error) : resolve(data)));
    });
  }
}

class NodeOnvifClient {
  static get label() {
    return 'node-onvif';
  }

  constructor(port, user, password) {
    this.user = user;
    this.password = password;
    this.device = new OnvifDevice({ xaddr: `http://127.0.0.1:${port}/onvif/device_service`, user, pass: password });
  }

  service(name, method) {
    return new Promise((resolve, reject) => {
      this.device.services[name][method]((error, result) => (error ? reject(error) : resolve(result.data)));
    });
  }

  async connect() {
    // GetCapabilities needs no token: the imaging address is known even when the rest is refused.
    const capabilities = await this.service('device', 'getCapabilities');
    this.imagingAddress = url.parse(capabilities.GetCapabilitiesResponse.Capabilities.Imaging.XAddr);
    const information = normalise(await this.device.init());
    const sources = await this.service('media', 'getVideoSources');
    return { sources: list(sources.GetVideoSourcesResponse.VideoSources).map((source) => source.$.token), information };
  }

  // One imaging request, signed with the client's own token helper.
  imaging(name, source, rest = '') {
    const body = `<timg:${name}><timg:VideoSourceToken>${source}</timg:VideoSourceToken>${rest}</timg:${name}>`;
    this.lastRequest = nodeOnvifSoap.createRequestSoap({
      body,
      xmlns: [`xmlns:timg="${IMAGING_NS}"`, 'xmlns:tt="http://www.onvif.org/ver10/schema"'],
      diff: this.device.time_diff,
      user: this.user,
      pass: this.password,
    });
    return this.send(name, this.lastRequest);
  }

  async send(name, soap) {
    if (!this.imagingAddress) throw new Error('not connected');
    const result = await nodeOnvifSoap.requestCommand(this.imagingAddress, name, soap);
    return normalise(result.data[name + 'Response']);
  }

  async settings(source) {
    return (await this.imaging('GetImagingSettings', source)).ImagingSettings;
  }

  setSettings(source, settings) {
    return this.imaging('SetImagingSettings', source, `<timg:ImagingSettings>${schemaXml(settings)}</timg:ImagingSettings>`);
  }

  async options(source) {
    return (await this.imaging('GetOptions', source)).ImagingOptions;
  }

  async moveOptions(source) {
    return (await this.imaging('GetMoveOptions', source)).MoveOptions || {};
  }

  move(source, focus) {
    return this.imaging('Move', source, `<timg:Focus>${schemaXml(focus)}</timg:Focus>`);
  }

  stop(source) {
    return this.imaging('Stop', source);
  }

  async status(source) {
    return (await this.imaging('GetStatus', source)).Status;
  }

  async presets(source) {
    return list((await this.imaging('GetPresets', source)).Preset);
  }

  async currentPreset(source) {
    return (await this.imaging('GetCurrentPreset', source)).Preset;
  }

  setPreset(source, token) {
    return this.imaging('SetCurrentPreset', source, `<timg:PresetToken>${token}</timg:PresetToken>`);
  }

  replay(body) {
    return this.send('SetImagingSettings', body);
  }
}

module.exports = { CLIENTS: [OnvifClient, NodeOnvifClient], list };
