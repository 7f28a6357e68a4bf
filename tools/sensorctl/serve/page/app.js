// The image-settings page: built at run time from the channel's fitted UI
// style (GET /api/style), kept in step with the device through the event
// stream (GET /api/events). Every change goes to the device at once; Save
// writes the current scheme to flash. The page never shows a value the
// processor did not take: each answer carries the values the device holds.
import { state } from './state.js';
import { t, tr, withUnit, applyStaticTexts } from './texts.js';
import { api, askForToken } from './api.js';
import { previewSoon, startPreview } from './preview.js';

// --- Messages ----------------------------------------------------------------

let messageTimer = 0;
function showMessage(text, kind = 'info') {
  const banner = document.getElementById('message');
  banner.textContent = text;
  banner.dataset.kind = kind;
  banner.hidden = false;
  clearTimeout(messageTimer);
  if (kind !== 'error') messageTimer = setTimeout(() => (banner.hidden = true), 6000);
  // An error stays until read: it floats over the header, so a click puts it away.
  banner.onclick = () => (banner.hidden = true);
}

function setDirty(dirty) {
  state.dirty = dirty;
  document.getElementById('dirty').hidden = !dirty;
  document.getElementById('save').classList.toggle('attention', dirty);
}

// --- The live state ------------------------------------------------------------

function schemeName(scheme) {
  if (!state.status) return String(scheme);
  if (scheme === state.status.factory_scheme) return t('factory_set');
  if (state.status.scheme_mode === 'day/night' && scheme <= 1)
    return t(scheme === 0 ? 'scheme_day' : 'scheme_night', { n: scheme });
  return t('scheme_n', { n: scheme });
}

// A channel without a day/night mode (a thermal one) has no day or night to show,
// whatever the processor answers when asked.
function offersDayNight() {
  return !state.style || state.style.tabs.some((tab) => tab.settings.some((s) => s.name === 'dn_mode'));
}

function renderDayNight(dayNight) {
  const chip = document.getElementById('daynight');
  chip.hidden = !offersDayNight();
  chip.dataset.state = dayNight || 'unknown';
  document.getElementById('daynight-text').textContent = t(dayNight || 'unknown');
}

function renderSwitches(count, hunting, warning) {
  const chip = document.getElementById('switches');
  chip.dataset.count = count;
  chip.textContent = count === 1 ? t('switches_one') : t('switches', { n: count });
  chip.classList.toggle('warn', hunting);
  const banner = document.getElementById('hunting');
  banner.hidden = !hunting;
  // The warning and its count come from the tool, which sees every switch.
  const sentence = warning ? warning.charAt(0).toUpperCase() + warning.slice(1) : '';
  if (hunting) banner.textContent = state.language.common.hunting ? t('hunting', { n: count }) : sentence;
}

function renderStatus() {
  const s = state.status;
  if (!s) return;
  renderDayNight(s.day_night);
  document.getElementById('scheme-now').textContent = schemeName(s.scheme);
  document.getElementById('scheme-now').dataset.scheme = s.scheme;
  document.getElementById('scheme-mode').textContent =
    s.mode === 'off' ? t('mode_off') : t('mode_' + s.scheme_mode);
  renderSwitches(s.switches_last_hour, s.hunting, s.warning);
  const select = document.getElementById('scheme');
  select.replaceChildren();
  for (let n = 0; n <= s.factory_scheme; n++) select.append(new Option(schemeName(n), n));
  select.value = s.scheme;
  document.getElementById('automatic').checked = s.mode === 'on';
  renderSimulator(s.simulator);
}

function renderSimulator(sim) {
  if (!sim) return;
  const light = document.getElementById('sim-light');
  if (document.activeElement !== light) light.value = Math.min(sim.light, Number(light.max));
  document.getElementById('sim-light-value').textContent = sim.light;
  const clock = document.getElementById('sim-clock');
  if (document.activeElement !== clock) clock.value = sim.clock || '';
}

async function loadStatus() {
  state.status = await api('GET', '/api/status');
  renderStatus();
  setDirty(state.status.unsaved === true);
}

// --- Building the page from the style -------------------------------------------

// "16:0,3" (also "16:0,3;80:1"): every named setting holds one of the values.
function dependsHolds(depends) {
  if (!depends) return true;
  return depends.split(';').every((clause) => {
    const [key, list] = clause.split(':');
    const value = state.values.get(Number(key));
    return value === undefined || (list || '').split(',').map(Number).includes(value);
  });
}

function refreshDependencies() {
  const blocked = new Map();  // key -> the label of the setting that blocks it
  for (const control of state.controls.values()) {
    const setting = control.setting;
    if (setting.enable_list && state.values.get(setting.key))
      for (const key of setting.enable_list.split(',')) blocked.set(Number(key), tr(setting.label));
  }
  for (const control of state.controls.values()) {
    control.row.hidden = !dependsHolds(control.setting.depends);
    const by = blocked.get(control.setting.key);
    control.disable(by !== undefined || state.decided.has(control.setting.key));
    control.row.classList.toggle('blocked', by !== undefined);
  }
  // A group none of whose settings applies now is not shown either.
  for (const group of document.querySelectorAll('#panel .group'))
    group.hidden = [...group.querySelectorAll('.setting')].every((row) => row.hidden);
}

// An item that is a quantity ("1/100") carries the setting's unit; a word
// ("Auto") stands alone.
function itemLabel(item, unit) {
  return /^[0-9]/.test(item.label) ? withUnit(tr(item.label), unit) : tr(item.label);
}

function unitOf(setting) {
  const unit = el('span', 'unit');
  unit.textContent = tr(setting.unit);
  return unit;
}

// One control per kind the style names; each returns how to show a value.
const CONTROLS = {
  slider(setting, id, send) {
    const wrap = el('div', 'slider');
    const range = el('input');
    Object.assign(range, { type: 'range', id, min: setting.min ?? 0, max: setting.max ?? 100, step: setting.step ?? 1 });
    const number = el('input', 'number');
    Object.assign(number, { type: 'number', min: range.min, max: range.max, step: range.step });
    number.setAttribute('aria-label', t('value_of', { label: tr(setting.label) }));
    range.addEventListener('input', () => {
      number.value = range.value;
      send(Number(range.value), false);
    });
    range.addEventListener('change', () => send(Number(range.value), true));
    number.addEventListener('change', () => {
      if (number.value === '' || !number.checkValidity()) {
        number.reportValidity();
        return;
      }
      range.value = number.value;
      send(Number(number.value), true);
    });
    wrap.append(range, number);
    if (setting.unit) wrap.append(unitOf(setting));
    return {
      element: wrap,
      focusable: range,
      show(value) {
        range.value = value;
        number.value = value;
      },
      disable(off) {
        range.disabled = off;
        number.disabled = off;
      },
    };
  },
  number(setting, id, send) {
    const number = el('input', 'number wide');
    Object.assign(number, { type: 'number', id, step: 1 });
    if (setting.min !== undefined) number.min = setting.min;
    if (setting.max !== undefined) number.max = setting.max;
    number.addEventListener('change', () => {
      if (number.value === '' || !number.checkValidity()) {
        number.reportValidity();
        return;
      }
      send(Number(number.value), true);
    });
    let element = number;
    if (setting.unit) {
      element = el('div', 'with-unit');
      element.append(number, unitOf(setting));
    }
    return { element, focusable: number, show: (v) => (number.value = v), disable: (off) => (number.disabled = off) };
  },
  combo(setting, id, send) {
    const select = el('select');
    select.id = id;
    for (const item of setting.items || []) select.append(new Option(itemLabel(item, setting.unit), item.value));
    select.addEventListener('change', () => send(Number(select.value), true));
    return {
      element: select,
      focusable: select,
      show(value) {
        // A value the style does not list is still shown as what it is.
        if (![...select.options].some((o) => Number(o.value) === value)) select.append(new Option(String(value), value));
        select.value = value;
      },
      disable: (off) => (select.disabled = off),
    };
  },
  switch(setting, id, send) {
    const items = setting.items || [];
    if (items.length !== 2) return CONTROLS.combo(setting, id, send);
    const [offItem, onItem] = items;
    const box = el('input', 'switch');
    Object.assign(box, { type: 'checkbox', id });
    box.setAttribute('role', 'switch');
    const caption = el('span', 'switch-state');
    box.addEventListener('change', () => send(box.checked ? onItem.value : offItem.value, true));
    const wrap = el('div', 'switch-wrap');
    wrap.append(box, caption);
    return {
      element: wrap,
      focusable: box,
      show(value) {
        box.checked = value === onItem.value;
        caption.textContent = itemLabel(box.checked ? onItem : offItem);
      },
      disable: (off) => (box.disabled = off),
    };
  },
  button(setting, id, send) {
    const button = el('button', 'secondary');
    Object.assign(button, { type: 'button', id });
    button.textContent = tr(setting.label);
    button.addEventListener('click', () => send(1, true, true));  // a press, every time
    return { element: button, focusable: button, show() {}, disable: (off) => (button.disabled = off), labelled: true };
  },
};

function el(tag, className) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  return element;
}

function buildSetting(setting) {
  const row = el('div', 'setting');
  row.dataset.key = setting.key;
  row.dataset.type = setting.type;
  if (setting.name) row.dataset.name = setting.name;
  if (setting.type === 'note') {
    row.classList.add('note-row');
    const text = el('p', 'info');
    text.textContent = tr(setting.label);
    row.append(text);
    return row;
  }
  const id = 'control-' + setting.key;
  const maker = CONTROLS[setting.type] || (setting.items && setting.items.length ? CONTROLS.combo : CONTROLS.number);
  const note = el('p', 'note');
  note.id = 'note-' + setting.key;
  note.setAttribute('aria-live', 'polite');
  const control = { setting, row, note, pending: null, inFlight: false, lastSent: 0 };
  const widget = maker(setting, id, (value, final, press) => queueSend(control, value, final, press));
  Object.assign(control, widget);
  widget.focusable.setAttribute('aria-describedby', note.id);
  // Shown with the deciding scheme's value (loadStyle), held, and why.
  if (setting.decided_by) setNote(control, t('decided_by', { n: setting.decided_by.scheme }), 'decided');
  if (!widget.labelled) {
    const label = el('label');
    label.htmlFor = id;
    label.textContent = tr(setting.label);
    row.append(label);
  } else {
    row.append(el('span', 'spacer'));
  }
  const holder = el('div', 'control');
  holder.append(widget.element);
  row.append(holder, note);
  state.controls.set(setting.key, control);
  return row;
}

function renderTabs() {
  const nav = document.getElementById('tabs');
  nav.replaceChildren();
  const tabs = state.style.tabs;
  if (!tabs.some((tab) => tab.key === state.tab)) state.tab = tabs.length ? tabs[0].key : null;
  tabs.forEach((tab, index) => {
    const button = el('button', 'tab');
    Object.assign(button, { type: 'button', id: 'tab-' + tab.key });
    button.setAttribute('role', 'tab');
    button.setAttribute('aria-controls', 'panel');
    button.dataset.tab = tab.key;
    button.textContent = tr(tab.label);
    const selected = tab.key === state.tab;
    button.setAttribute('aria-selected', selected);
    button.tabIndex = selected ? 0 : -1;
    button.addEventListener('click', () => selectTab(tab.key, false));
    button.addEventListener('keydown', (event) => {
      const moves = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1, Home: -index, End: tabs.length - 1 - index };
      if (!(event.key in moves)) return;
      event.preventDefault();
      const next = tabs[(index + moves[event.key] + tabs.length) % tabs.length];
      selectTab(next.key, true);
    });
    nav.append(button);
  });
}

function selectTab(key, focus) {
  state.tab = key;
  for (const button of document.querySelectorAll('#tabs .tab')) {
    const selected = button.dataset.tab === key;
    button.setAttribute('aria-selected', selected);
    button.tabIndex = selected ? 0 : -1;
    if (selected && focus) button.focus();
    if (selected) button.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
  renderPanel();
}

function renderPanel() {
  const panel = document.getElementById('panel');
  panel.replaceChildren();
  state.controls.clear();
  const tab = state.style.tabs.find((t) => t.key === state.tab);
  if (!tab) return;
  panel.setAttribute('aria-labelledby', 'tab-' + tab.key);
  panel.dataset.tab = tab.key;
  panel.dataset.channel = state.style.channel;
  const heading = el('h2', 'panel-title');
  heading.textContent = tr(tab.label);
  panel.append(heading);
  let group = null, box = null;
  for (const setting of tab.settings) {
    if (!box || setting.group !== group) {
      group = setting.group;
      box = el(group ? 'fieldset' : 'div', 'group card');
      if (group) {
        const legend = el('legend');
        legend.textContent = tr(group);
        box.append(legend);
      }
      panel.append(box);
    }
    box.append(buildSetting(setting));
  }
  for (const [key, control] of state.controls) if (state.values.has(key)) control.show(state.values.get(key));
  refreshDependencies();
  panel.setAttribute('aria-busy', 'false');
}

function takeValues(values) {
  for (const [key, value] of Object.entries(values || {})) {
    if (value === null || state.decided.has(Number(key))) continue;
    state.values.set(Number(key), value);
    const control = state.controls.get(Number(key));
    if (control && control.pending === null && !control.inFlight) control.show(value);
  }
  refreshDependencies();
}

async function loadStyle() {
  state.style = await api('GET', '/api/style');
  state.values.clear();
  state.decided.clear();
  for (const tab of state.style.tabs)
    for (const setting of tab.settings) {
      if (setting.decided_by) state.decided.add(setting.key);
      const value = setting.decided_by ? setting.decided_by.value : setting.value;
      if (value !== null) state.values.set(setting.key, value);
    }
  renderTabs();
  renderPanel();
  const findings = state.style.findings || [];
  if (findings.length)
    showMessage(`The style files have ${findings.length} fault${findings.length > 1 ? 's' : ''}` +
                ` (sensorctl check style): ${findings.join('; ')}`, 'error');
  if (state.status) renderDayNight(state.status.day_night);
}

// --- Changing a setting ----------------------------------------------------------

function setNote(control, text, kind) {
  control.note.textContent = text;
  control.row.dataset.state = kind || '';
}

// While a slider moves, at most one request is under way for it, carrying
// the newest value; the last value always goes out.
function queueSend(control, value, final, press) {
  control.pending = { value, press };
  if (!control.inFlight && (final || Date.now() - control.lastSent > 120)) sendPending(control);
  else if (!control.inFlight) setTimeout(() => control.pending && !control.inFlight && sendPending(control), 130);
}

async function sendPending(control) {
  const { value, press } = control.pending;
  control.pending = null;
  control.inFlight = true;
  control.lastSent = Date.now();
  control.row.dataset.state = 'sending';
  const key = control.setting.key;
  try {
    const answer = press
      ? await api('POST', '/api/settings/' + key + '/press', {})
      : await api('PUT', '/api/settings', { [key]: value });
    const applied = (answer.applied || []).find((a) => a.key === key);
    if (applied && applied.not_offered) setNote(control, t('not_offered', { value: applied.value }), 'corrected');
    else if (applied && applied.corrected) setNote(control, t('corrected', { value: applied.value }), 'corrected');
    else setNote(control, '', 'applied');
    setDirty(answer.unsaved !== false);
    takeValuesAfter(control, answer.values);
  } catch (error) {
    setNote(control, t('refused', { error: error.message }), 'refused');
    // What the device holds now, whatever was asked.
    let values = error.body && error.body.values;
    if (!values) values = await api('GET', '/api/settings/' + key).then((s) => ({ [key]: s.value })).catch(() => null);
    control.pending = null;
    takeValuesAfter(control, values);
  } finally {
    control.inFlight = false;
    previewSoon();
    if (control.pending) sendPending(control);
  }
}

function takeValuesAfter(control, values) {
  control.inFlight = false;
  const mine = values && values[control.setting.key];
  if (control.pending === null && mine !== undefined && mine !== null) control.show(mine);
  takeValues(values);
}

// --- Actions ------------------------------------------------------------------------

function confirmAction(title, text, action) {
  const dialog = document.getElementById('confirm');
  document.getElementById('confirm-title').textContent = title;
  document.getElementById('confirm-text').textContent = text;
  document.getElementById('confirm-ok').textContent = action;
  dialog.returnValue = '';
  dialog.showModal();
  document.querySelector('#confirm button[value=cancel]').focus();
  return new Promise((resolve) => dialog.addEventListener('close', () => resolve(dialog.returnValue === 'ok'), { once: true }));
}

async function run(action) {
  try {
    return await action();
  } catch (error) {
    showMessage(t('failed', { error: error.message }), 'error');
    return null;
  }
}

async function save() {
  const answer = await run(() => api('POST', '/api/flush', {}));
  if (!answer) return;
  setDirty(answer.unsaved === true);
  showMessage(t('saved', { n: answer.scheme }), 'ok');
}

async function revert() {
  const scheme = state.status ? state.status.scheme : 0;
  if (!(await confirmAction(t('revert_title'), t('revert_text', { n: scheme }), t('revert')))) return;
  if (await run(() => api('POST', '/api/revert', {}))) {
    setDirty(false);
    showMessage(t('reverted', { n: scheme }), 'ok');
    await reloadChannel();
  }
}

async function factoryReset() {
  if (!(await confirmAction(t('reset_title'), t('reset_text'), t('factory_reset')))) return;
  if (await run(() => api('POST', '/api/reset', { confirm: true }))) {
    setDirty(false);
    showMessage(t('reset_done'), 'ok');
    await reloadChannel();
  }
}

async function chooseScheme(scheme) {
  await run(() => api('PUT', '/api/scheme', { scheme }));
  await reloadChannel();
}

async function setAutomatic(on) {
  await run(() => api('PUT', '/api/mode', { automatic: on }));
  await run(loadStatus);
}

let simTimer = 0;
function setSimulator(change) {
  clearTimeout(simTimer);
  simTimer = setTimeout(() => run(() => api('PUT', '/api/sim', change)), 80);
}

// --- Events -------------------------------------------------------------------------

function setConnection(kind) {
  const chip = document.getElementById('connection');
  chip.dataset.state = kind;
  document.getElementById('connection-text').textContent = t(kind);
}

function onEvent(type, data) {
  previewSoon();
  if (type === 'sim') {
    if (state.status) state.status.simulator = data;
    renderSimulator(data);
    return;
  }
  if (type === 'reload' && data.channel === undefined) {
    reloadChannel();
    return;
  }
  if (data.channel !== undefined && data.channel !== state.status?.channel) return;
  const mine = data.origin && data.origin === state.clientId;
  // The server compares the scheme with its file after every change, whoever made it.
  if (typeof data.unsaved === 'boolean') setDirty(data.unsaved);
  switch (type) {
    case 'settings':
      if (mine) return;
      takeValues(data.values);
      for (const key of Object.keys(data.values || {})) {
        const control = state.controls.get(Number(key));
        if (control && !state.decided.has(Number(key))) setNote(control, t('changed_elsewhere'), 'elsewhere');
      }
      break;
    case 'daynight':
      if (state.status) state.status.day_night = data.day_night;
      renderDayNight(data.day_night);
      break;
    case 'switch':
      if (state.status) {
        Object.assign(state.status, { scheme: data.to, switches_last_hour: data.switches_last_hour, hunting: data.hunting, warning: data.warning });
        renderStatus();
      }
      reloadChannel();
      break;
    case 'scheme':
    case 'reload':
      if (!mine) reloadChannel();
      break;
    case 'mode':
      if (!mine) run(loadStatus);
      break;
    case 'saved':
      if (typeof data.unsaved !== 'boolean') setDirty(false);
      break;
  }
}

// Server-Sent Events read through fetch, so that the token goes in a header
// and never in an address.
async function listen() {
  for (let delay = 1000; ; delay = Math.min(delay * 2, 10000)) {
    try {
      const headers = { Accept: 'text/event-stream' };
      if (state.token) headers.Authorization = 'Bearer ' + state.token;
      if (state.lastEvent) headers['Last-Event-ID'] = state.lastEvent;
      const response = await fetch('/api/events', { headers, cache: 'no-store' });
      if (response.status === 401) {
        await askForToken();
        continue;
      }
      if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
      setConnection('live');
      delay = 1000;
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += value;
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          let type = 'message', data = '', id = '';
          for (const line of block.split('\n')) {
            if (line.startsWith('event: ')) type = line.slice(7);
            else if (line.startsWith('data: ')) data += line.slice(6);
            else if (line.startsWith('id: ')) id = line.slice(4);
          }
          if (id) state.lastEvent = id;
          if (data) {
            try {
              onEvent(type, JSON.parse(data));
            } catch (e) {
              console.error(e);
            }
          }
        }
      }
    } catch (e) {
      // Gone: try again a little later.
    }
    setConnection('offline');
    await new Promise((resolve) => setTimeout(resolve, delay));
  }
}

// --- Start ----------------------------------------------------------------------------

async function reloadChannel() {
  await run(async () => {
    await Promise.all([loadStyle(), loadStatus()]);
  });
  document.body.dataset.ready = 'true';
}

async function chooseLanguage(id) {
  state.language = id ? await api('GET', '/api/languages/' + id) : { page: {}, common: {} };
  document.documentElement.lang = (state.device.languages.find((l) => l.id === id) || {}).code || 'en';
  localStorage.setItem('language', id);
  applyStaticTexts();
  if (state.style) {
    renderTabs();
    renderPanel();
  }
  renderStatus();
  setConnection(document.getElementById('connection').dataset.state);
}

// The picture's box keeps the channel's aspect ratio before the first one arrives.
function fitPreview() {
  const channel = state.device.channels.find((c) => c.number === state.channel);
  if (channel && channel.width && channel.height)
    document.getElementById('preview').style.setProperty('--preview-aspect', channel.width + ' / ' + channel.height);
}

async function start() {
  applyStaticTexts();
  state.device = await api('GET', '/api/device');
  const device = state.device;
  applyStaticTexts();  // the device's description, in the chosen language

  const channels = document.getElementById('channel');
  for (const channel of device.channels) channels.append(new Option(t('channel') + ' ' + channel.number, channel.number));
  state.channel = device.channels[0].number;
  fitPreview();
  document.getElementById('channel-picker').hidden = device.channels.length < 2;
  channels.addEventListener('change', async () => {
    state.channel = Number(channels.value);
    fitPreview();
    previewSoon();
    await reloadChannel();
  });

  const languages = document.getElementById('language');
  for (const language of device.languages) languages.append(new Option(language.name, language.id));
  document.getElementById('language-picker').hidden = device.languages.length < 2;
  languages.addEventListener('change', () => run(() => chooseLanguage(Number(languages.value))));
  const remembered = Number(localStorage.getItem('language'));
  if (device.languages.some((l) => l.id === remembered)) {
    languages.value = remembered;
    await run(() => chooseLanguage(remembered));
  }

  document.getElementById('sim').hidden = !device.simulator;
  const light = document.getElementById('sim-light');
  light.addEventListener('input', () => {
    document.getElementById('sim-light-value').textContent = light.value;
    setSimulator({ light: Number(light.value) });
  });
  const clock = document.getElementById('sim-clock');
  clock.addEventListener('change', () => clock.value && setSimulator({ clock: clock.value }));
  document.getElementById('sim-realtime').addEventListener('click', () => {
    clock.value = '';
    setSimulator({ clock: '' });
  });

  // The action bar stays on screen: a control the keyboard moves to is
  // scrolled clear of it, however tall it has wrapped.
  const actionbar = document.querySelector('.actionbar');
  new ResizeObserver(() => {
    document.documentElement.style.setProperty('--actionbar-height', actionbar.offsetHeight + 'px');
  }).observe(actionbar);

  document.getElementById('save').addEventListener('click', save);
  document.getElementById('revert').addEventListener('click', revert);
  document.getElementById('reset').addEventListener('click', factoryReset);
  document.getElementById('scheme').addEventListener('change', (e) => chooseScheme(Number(e.target.value)));
  document.getElementById('automatic').addEventListener('change', (e) => setAutomatic(e.target.checked));

  listen();
  startPreview();
  await reloadChannel();
}

start().catch((error) => showMessage(t('failed', { error: error.message }), 'error'));
