// Talking to the device: the JSON API with the token when there is one,
// asking for it when the device says 401.
import { state } from './state.js';

export class ApiError extends Error {
  constructor(status, body) {
    super(body && body.error ? body.error : 'HTTP ' + status);
    this.status = status;
    this.body = body || {};
  }
}

export async function api(method, path, body) {
  const headers = { 'X-Client-Id': state.clientId };
  if (state.token) headers.Authorization = 'Bearer ' + state.token;
  const init = { method, headers };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const url = state.channel ? path + (path.includes('?') ? '&' : '?') + 'channel=' + state.channel : path;
  const response = await fetch(url, init);
  let data = null;
  try {
    data = await response.json();
  } catch (e) {
    data = null;
  }
  if (response.status === 401) {
    await askForToken();
    return api(method, path, body);
  }
  if (!response.ok) throw new ApiError(response.status, data);
  return data;
}

let loginWaiters = null;
export function askForToken() {
  if (!loginWaiters) {
    loginWaiters = [];
    const dialog = document.getElementById('login');
    dialog.showModal();
    dialog.addEventListener('close', function done() {
      dialog.removeEventListener('close', done);
      state.token = document.getElementById('login-token').value.trim();
      sessionStorage.setItem('token', state.token);
      const waiting = loginWaiters;
      loginWaiters = null;
      waiting.forEach((resolve) => resolve());
    });
  }
  return new Promise((resolve) => loginWaiters.push(resolve));
}
