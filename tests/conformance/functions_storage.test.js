// Edge functions and storage of the stand-in, through the official client.
'use strict';
const { test, beforeEach, after } = require('node:test');
const assert = require('node:assert/strict');
const S = require('./standin');

beforeEach(S.reset);
after(S.closeClients);

test('function invoke sends a push that is recorded', async () => {
  const teacher = await S.signedIn('teacher1', 'teacher');
  // A teacher of school s1 addresses a student of the same school.
  await S.seedDocument('users', teacher.id, { uid: teacher.id, username: 'teacher1', role: 'teacher', schoolIds: ['s1'] });
  await S.seedDocument('users', 'student-1', { role: 'student', schoolId: 's1' });
  const body = { external_id: 'student-1', title: 'درجات', message: 'تم رصد درجاتك', data: { type: 'marks', eventId: 'marks_1_s1' } };
  const { data, error } = await teacher.client.functions.invoke('send-notification-dovrane', { body });
  assert.equal(error, null);
  assert.ok(data);
  const rows = await S.pushes();
  assert.equal(rows.length, 1);
  assert.equal(rows[0].sender, teacher.id);
  assert.deepEqual(rows[0].recipients, ['student-1']);
  assert.deepEqual(rows[0].body, body);
});

test('a refused invoke is an error carrying the status and the body', async () => {
  const teacher = await S.signedIn('teacher1', 'teacher');
  const { data, error } = await teacher.client.functions.invoke('send-notification-dovrane', {
    body: { broadcast: true, title: 't', message: 'm', data: { type: 'systemBroadcast' } },
  });
  assert.equal(data, null);
  assert.equal(error.name, 'FunctionsHttpError');
  assert.equal(error.context.status, 403);
  assert.ok((await error.context.json()).error);
  assert.deepEqual(await S.pushes(), []);
});

test('profile-photo stores, reads and deletes a photo', async () => {
  const driver = await S.signedIn('driver1', 'driver');
  // The driver's own record d1: its photo is the driver's to change and delete.
  await S.seedDocument('users', driver.id, { uid: driver.id, username: 'driver1', role: 'driver', driverId: 'd1' });
  await S.seedDocument('transport_drivers', 'd1', { driverId: 'd1', uid: driver.id, schoolId: 's1' });
  const jpeg = Buffer.from('ffd8ffe000104a464946ffd9', 'hex').toString('base64');
  const fn = (body) => driver.client.functions.invoke('profile-photo', { body });
  assert.equal((await fn({ action: 'get', kind: 'drivers', id: 'd1', variant: 'profile' })).data.found, false);
  const up = await fn({ action: 'upload', kind: 'drivers', id: 'd1', originalBase64: jpeg, profileBase64: jpeg,
    originalContentType: 'image/jpeg', profileContentType: 'image/jpeg' });
  assert.equal(up.error, null);
  assert.equal(up.data.error ?? null, null);
  const got = await fn({ action: 'get', kind: 'drivers', id: 'd1', variant: 'profile' });
  assert.equal(got.data.found, true);
  assert.equal(got.data.base64, jpeg);
  assert.equal((await fn({ action: 'delete', kind: 'drivers', id: 'd1' })).error, null);
  assert.equal((await fn({ action: 'get', kind: 'drivers', id: 'd1', variant: 'profile' })).data.found, false);
});

test('deleteUserAccount removes an account for the system administrator', async () => {
  const admin = await S.signedIn('admin1', 'superAdmin');
  const teacher = await S.signedIn('teacher1', 'teacher');
  const { data, error } = await admin.client.functions.invoke('deleteUserAccount', { body: { userId: teacher.id, uid: teacher.id } });
  assert.equal(error, null);
  assert.equal(data.success, true);
  assert.ok((await S.client().auth.signInWithPassword({ email: teacher.email, password: teacher.password })).error);
  const left = await admin.client.from('norvo_documents').select('document_id').eq('collection_path', 'users');
  assert.deepEqual(left.data, [{ document_id: admin.id }]);
});

test('an installer uploaded to storage downloads unchanged from its public URL', async () => {
  const admin = await S.signedIn('admin1', 'superAdmin');
  const bucket = admin.client.storage.from('norvo-updates');
  const bytes = Buffer.alloc(50000, 0).map((_, i) => (i * 31) & 0xff);
  const path = 'windows/Norvo_Setup_1.0.10.exe';
  const contentType = 'application/vnd.microsoft.portable-executable';
  const up = await bucket.upload(path, bytes, { contentType, upsert: true });
  assert.equal(up.error, null);
  assert.equal(up.data.path, path);
  assert.equal(up.data.fullPath, `norvo-updates/${path}`);
  // The same version published again replaces the object.
  const again = await bucket.upload(path, bytes.subarray(0, 1000), { contentType, upsert: true });
  assert.equal(again.error, null);

  const { data } = bucket.getPublicUrl(path);
  const res = await fetch(data.publicUrl);
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), contentType);
  assert.equal(res.headers.get('content-length'), '1000');
  assert.deepEqual(Buffer.from(await res.arrayBuffer()), Buffer.from(bytes.subarray(0, 1000)));
});

test('a Blob upload goes as multipart and keeps its type', async () => {
  // The public bucket the client uploads to, written by the administrator.
  const admin = await S.signedIn('admin1', 'superAdmin');
  const bucket = admin.client.storage.from('norvo-updates');
  const blob = new Blob([Buffer.from('89504e470d0a1a0a', 'hex')], { type: 'image/png' });
  const up = await bucket.upload('logos/s1.png', blob, { upsert: true });
  assert.equal(up.error, null);
  const res = await fetch(bucket.getPublicUrl('logos/s1.png').data.publicUrl);
  assert.equal(res.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await res.arrayBuffer()), Buffer.from('89504e470d0a1a0a', 'hex'));
  const removed = await bucket.remove(['logos/s1.png']);
  assert.equal(removed.error, null);
  assert.equal((await fetch(bucket.getPublicUrl('logos/s1.png').data.publicUrl)).status, 404);
});

test('only the system administrator uploads installers', async () => {
  const teacher = await S.signedIn('teacher1', 'teacher');
  const { error } = await teacher.client.storage.from('norvo-updates').upload('windows/x.exe', Buffer.from('MZ'), { upsert: true });
  assert.ok(error);
  assert.equal(error.message, 'new row violates row-level security policy');
});
