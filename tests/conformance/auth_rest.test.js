// Auth, REST and remote procedures of the stand-in, through the official client.
'use strict';
const { test, beforeEach, after } = require('node:test');
const assert = require('node:assert/strict');
const S = require('./standin');

beforeEach(S.reset);
after(S.closeClients);

test('password sign-in answers a session, and its refresh token gives a new one', async () => {
  await S.createUser('teacher1@dovrane.school', 'secret-1');
  const c = S.client();
  const { data, error } = await c.auth.signInWithPassword({ email: 'teacher1@dovrane.school', password: 'secret-1' });
  assert.equal(error, null);
  assert.equal(data.session.token_type, 'bearer');
  assert.equal(data.user.email, 'teacher1@dovrane.school');
  assert.ok(data.session.expires_at > Date.now() / 1000);

  const refreshed = await c.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, data.session.refresh_token);
  assert.equal(refreshed.data.user.id, data.user.id);
  // Presented again at once (the answer was lost), the old token gives back the active session.
  const retried = await S.client().auth.refreshSession({ refresh_token: data.session.refresh_token });
  assert.equal(retried.error, null);
  assert.equal(retried.data.session.refresh_token, refreshed.data.session.refresh_token);
});

test('wrong credentials are refused with the hosted service\'s code', async () => {
  await S.createUser('teacher1@dovrane.school', 'secret-1');
  const { data, error } = await S.client().auth.signInWithPassword({ email: 'teacher1@dovrane.school', password: 'nope' });
  assert.equal(data.session, null);
  assert.equal(error.status, 400);
  assert.equal(error.code, 'invalid_credentials');
  assert.equal(error.message, 'Invalid login credentials');
});

test('sign-up makes an account that signs in, and a taken e-mail is refused', async () => {
  const c = S.client();
  const { data, error } = await c.auth.signUp({
    email: 'new@dovrane.school', password: 'secret-2', options: { data: { fullName: 'سارة' } },
  });
  assert.equal(error, null);
  assert.equal(data.user.user_metadata.fullName, 'سارة');
  const again = await S.client().auth.signUp({ email: 'new@dovrane.school', password: 'secret-2' });
  assert.equal(again.error.code, 'user_already_exists');
  const signIn = await S.client().auth.signInWithPassword({ email: 'new@dovrane.school', password: 'secret-2' });
  assert.equal(signIn.error, null);
});

test('a user update changes the password', async () => {
  const a = await S.signedIn('teacher1', 'teacher');
  const { error } = await a.client.auth.updateUser({ password: 'changed-3' });
  assert.equal(error, null);
  const user = await a.client.auth.getUser();
  assert.equal(user.data.user.id, a.id);
  assert.ok((await S.client().auth.signInWithPassword({ email: a.email, password: a.password })).error);
  assert.equal((await S.client().auth.signInWithPassword({ email: a.email, password: 'changed-3' })).error, null);
});

const doc = (collection, id, data) => ({ path: `${collection}/${id}`, collection_path: collection, document_id: id, data });

test('upsert on conflict, select with eq and contains, and delete', async () => {
  await S.openCollections(['students']);
  const a = await S.signedIn('teacher1', 'teacher');
  const db = a.client;
  let r = await db.from('norvo_documents').upsert(
    [doc('students', 's1', { sectionId: 'sec1', grade: 5 }), doc('students', 's2', { sectionId: 'sec2', grade: 5 })],
    { onConflict: 'path' });
  assert.equal(r.error, null);
  r = await db.from('norvo_documents').upsert(doc('students', 's1', { sectionId: 'sec1', grade: 6 }), { onConflict: 'path' });
  assert.equal(r.error, null);

  r = await db.from('norvo_documents').select('path,data').eq('collection_path', 'students').order('path');
  assert.equal(r.error, null);
  assert.deepEqual(r.data.map((d) => d.path), ['students/s1', 'students/s2']);
  assert.equal(r.data[0].data.grade, 6);

  r = await db.from('norvo_documents').select('document_id').eq('collection_path', 'students').contains('data', { sectionId: 'sec2' });
  assert.equal(r.error, null);
  assert.deepEqual(r.data, [{ document_id: 's2' }]);

  r = await db.from('norvo_documents').delete().eq('path', 'students/s1');
  assert.equal(r.error, null);
  r = await db.from('norvo_documents').select('path', { count: 'exact' }).eq('collection_path', 'students');
  assert.equal(r.count, 1);
  assert.deepEqual(r.data, [{ path: 'students/s2' }]);
});

test('the public key reads only the collections open to it', async () => {
  await S.seedDocument('system_settings', 'app', { maintenance: false });
  await S.seedDocument('system_settings', 'windows_release', { version: '1.0.0' });
  await S.seedDocument('users', 'u1', { username: 'teacher1' });
  await S.seedDocument('students', 's1', { name: 'x' });
  const anon = S.client();
  const settings = await anon.from('norvo_documents').select('path').eq('collection_path', 'system_settings');
  // The update check's record only: the rest of the settings are the signed-in callers'.
  assert.deepEqual(settings.data, [{ path: 'system_settings/windows_release' }]);
  const users = await anon.from('norvo_documents').select('path').eq('collection_path', 'users');
  assert.deepEqual(users.data, []);
  const students = await anon.from('norvo_documents').select('path').eq('collection_path', 'students');
  assert.deepEqual(students.data, []);
});

test('rpc calls a remote procedure with named arguments as the caller', async () => {
  const admin = await S.signedIn('admin1', 'superAdmin');
  const teacher = await S.signedIn('teacher1', 'teacher');
  const config = { branches: [{ id: 'b1', name: 'الفرع الأول' }] };
  const refused = await teacher.client.rpc('norvo_dovrane_structure_set', { p_config: config });
  assert.ok(refused.error);
  const set = await admin.client.rpc('norvo_dovrane_structure_set', { p_config: config });
  assert.equal(set.error, null);
  // The structure is the administrator's and the school managers' to read.
  assert.ok((await teacher.client.rpc('norvo_dovrane_structure_get')).error);
  const manager = await S.signedIn('manager1', 'manager');
  const got = await manager.client.rpc('norvo_dovrane_structure_get');
  assert.equal(got.error, null);
  assert.deepEqual(got.data, config);
});
