// What the page knows of the device and of itself, shared by its modules.

export const state = {
  clientId: Math.random().toString(36).slice(2) + Date.now().toString(36),
  token: sessionStorage.getItem('token') || '',
  device: null,
  channel: 0,
  style: null,
  status: null,
  tab: null,
  language: { page: {}, common: {} },
  controls: new Map(),   // key -> {setting, row, set(value), value}
  values: new Map(),     // key -> the value the device holds
  decided: new Set(),    // keys another scheme decides: shown here, not changed
  dirty: false,
  lastEvent: '',
};
