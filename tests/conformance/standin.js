// The stand-in of this test run, and clients of the official package pointed at it.
'use strict';
const fs = require('node:fs');
const { createClient } = require('@supabase/supabase-js');
const WebSocket = require('ws');

function readEnv() {
  // ctest runs this suite under the lock of the first stand-in (flock), whose env file this is.
  const file = process.env.NORVO_STANDIN_ENV;
  if (!file || !fs.existsSync(file)) {
    throw new Error(`no stand-in: run through ctest (NORVO_STANDIN_ENV=${file})`);
  }
  const env = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const eq = line.indexOf('=');
    if (eq > 0) env[line.slice(0, eq)] = line.slice(eq + 1).trim();
  }
  return env;
}

const env = readEnv();
const url = env.NORVO_BACKEND_URL;
const anonKey = env.NORVO_BACKEND_ANON_KEY;
const serviceKey = env.NORVO_SERVICE_ROLE_KEY;

const clients = [];

// A client as a hosted project makes one. Node 20 has no WebSocket of its own, so the realtime
// transport is the `ws` package, as the client's documentation asks for.
function client(realtime = {}) {
  const c = createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket, ...realtime },
  });
  clients.push(c);
  return c;
}

// Ends every realtime connection. The package leaves timers behind after that (a 10 s guard of
// its disconnect), so the runner is started with --test-force-exit.
async function closeClients() {
  for (const c of clients.splice(0)) await c.removeAllChannels();
}

async function control(method, path, body) {
  const res = await fetch(`${url}/__test${path}`, {
    method,
    headers: { apikey: serviceKey, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (res.status >= 300) throw new Error(`test control ${path}: ${res.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

const reset = () => control('POST', '/reset');
const createUser = (email, password, user_metadata = {}) => control('POST', '/users', { email, password, user_metadata });
const seedDocument = (collection, id, data) => control('POST', '/documents', { collection, id, data });
const pushes = () => control('GET', '/pushes');
// Access rules that let any signed-in account read and write these collections until the next reset:
// the protocol is under test here, not who may use it.
const openCollections = (collections) => control('POST', '/access', {
  rules: collections.flatMap((collection) => ['read', 'create', 'update', 'delete'].map(
    (operation) => ({ collection, operation, scope: 'signed_in' }))),
});

// An account with a users profile of the role, signed in on a client of its own.
async function signedIn(name, role) {
  const email = `${name}@dovrane.school`;
  const password = `pass-${name}`;
  const { id } = await createUser(email, password);
  await seedDocument('users', id, { uid: id, username: name, role });
  const c = client();
  const { data, error } = await c.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return { id, email, password, client: c, session: data.session };
}

// Resolves once check() gives a value; the timeout only catches hangs.
async function eventually(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

function subscribed(channel) {
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve(channel);
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err || new Error(status));
    });
  });
}

module.exports = {
  openCollections, env, url, anonKey, client, closeClients, reset, createUser, seedDocument, pushes, signedIn, eventually, subscribed,
};
