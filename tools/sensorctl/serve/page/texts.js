// The page's texts: its own in English, replaced by a language's common
// texts, and the style's labels in the chosen language.
import { state } from './state.js';

// The page's own texts, in English; a language's common text replaces them.
export const TEXTS = {
  title: 'Image settings',
  preview: 'Live picture',
  preview_alt: 'The channel\'s picture now',
  skip: 'Skip to the settings',
  channel: 'Channel',
  language: 'Language',
  loading: 'Loading the settings…',
  scheme: 'Scheme',
  scheme_n: 'Scheme {n}',
  scheme_day: 'Scheme {n} · day',
  scheme_night: 'Scheme {n} · night',
  factory_set: 'Factory set',
  mode_normal: 'chosen by hand',
  mode_schedule: 'by schedule',
  'mode_day/night': 'by day and night',
  mode_off: 'automatic switching off',
  day: 'Day',
  night: 'Night',
  unknown: 'Unknown',
  switches: '{n} automatic switches in the last hour',
  switches_one: '1 automatic switch in the last hour',
  live: 'Live',
  connecting: 'Connecting',
  offline: 'Offline: reconnecting…',
  automatic: 'Automatic switching',
  save: 'Save',
  saved: 'Scheme {n} saved.',
  revert: 'Revert',
  revert_title: 'Revert to the saved settings?',
  revert_text: 'Every change to scheme {n} since it was last saved is undone.',
  factory_reset: 'Factory reset',
  reset_title: 'Reset to factory settings?',
  reset_text: 'Every saved scheme of this channel is deleted and made again from the factory settings. This cannot be undone.',
  reset_done: 'The channel is back to its factory settings.',
  reverted: 'Back to the saved settings of scheme {n}.',
  cancel: 'Cancel',
  unsaved: 'Unsaved changes',
  refused: 'Refused: {error}',
  corrected: 'The processor took {value}.',
  not_offered: 'Not offered on this channel; it stays {value}.',
  failed: 'Not done: {error}',
  changed_elsewhere: 'Changed on another page.',
  simulator: 'Simulated processor',
  simulator_hint: 'Lower the light to watch the camera switch to night; set the clock to watch the schedule.',
  light: 'Light level',
  clock: 'Clock',
  real_time: 'Real time',
  press: 'Press',
  on: 'On',
  off: 'Off',
  token_title: 'This camera needs its access token',
  token_prompt: 'Access token',
  sign_in: 'Sign in',
  value_of: '{label}, value',
  with_unit: '{value} {unit}',
  decided_by: 'Only scheme {n}\'s scheme mode switches schemes; this is its value. To change it, turn Automatic switching off and choose scheme {n}.',
};

export function t(key, values = {}) {
  let text = state.language.common[key] || TEXTS[key] || key;
  for (const [name, value] of Object.entries(values)) text = text.split('{' + name + '}').join(String(value));
  return text;
}

// A label of the style in the chosen language (the style's own is English).
export function tr(label) {
  return (label && state.language.page[label]) || label || '';
}

// A value or an item with what it counts in ("1/100 s", "12 dB"); the style
// names the unit, a language may write it its own way.
export function withUnit(text, unit) {
  return unit ? t('with_unit', { value: text, unit: tr(unit) }) : String(text);
}

export function applyStaticTexts() {
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = t(element.dataset.text);
  document.title = t('title') + (state.device ? ' – ' + state.device.profile : '');
  if (state.device)
    document.getElementById('device-name').textContent = tr(state.device.description) || state.device.profile;
}
