// Realtime postgres_changes of the stand-in, through the official client, in both framings.
'use strict';
const { test, beforeEach, after } = require('node:test');
const assert = require('node:assert/strict');
const S = require('./standin');

beforeEach(S.reset);
after(S.closeClients);

const doc = (collection, id, data) => ({ path: `${collection}/${id}`, collection_path: collection, document_id: id, data });

for (const vsn of ['2.0.0', '1.0.0']) {
  test(`a subscription receives the insert, update and delete of its collection (vsn ${vsn})`, async () => {
    await S.openCollections(['students', 'grades']);
    const watcher = await S.signedIn('watcher', 'teacher');
    const writer = await S.signedIn('writer', 'manager');
    const live = S.client({ vsn });
    const { error } = await live.auth.signInWithPassword({ email: watcher.email, password: watcher.password });
    assert.equal(error, null);

    const got = [];
    const channel = live.channel(`norvo:students:${Math.floor(Math.random() * 1073741823) + 1}`).on(
      'postgres_changes',
      { event: '*', schema: 'public', table: 'norvo_documents', filter: 'collection_path=eq.students' },
      (change) => got.push(change));
    await S.subscribed(channel);

    const table = writer.client.from('norvo_documents');
    assert.equal((await table.upsert(doc('students', 's1', { name: 'سارة', sectionId: 'sec1' }), { onConflict: 'path' })).error, null);
    const insert = await S.eventually(() => got.find((c) => c.eventType === 'INSERT'), 'the insert');
    assert.equal(insert.new.document_id, 's1');
    assert.equal(insert.new.data.name, 'سارة');
    assert.equal(insert.table, 'norvo_documents');
    assert.ok(insert.commit_timestamp);

    await table.upsert(doc('grades', 'g1', {}), { onConflict: 'path' }); // another collection: not for this channel
    assert.equal((await table.upsert(doc('students', 's1', { name: 'سارة', sectionId: 'sec2' }), { onConflict: 'path' })).error, null);
    const update = await S.eventually(() => got.find((c) => c.eventType === 'UPDATE'), 'the update');
    assert.equal(update.new.data.sectionId, 'sec2');
    assert.equal(update.old.data.sectionId, 'sec1');

    assert.equal((await table.delete().eq('path', 'students/s1')).error, null);
    const removed = await S.eventually(() => got.find((c) => c.eventType === 'DELETE'), 'the delete');
    assert.equal(removed.old.collection_path, 'students');
    assert.equal(removed.old.document_id, 's1');
    assert.deepEqual(removed.new, {});

    assert.deepEqual(got.map((c) => c.eventType), ['INSERT', 'UPDATE', 'DELETE']);
    await live.removeChannel(channel);
  });
}

test('two channels on one collection each receive the change once', async () => {
  await S.openCollections(['schools']);
  const watcher = await S.signedIn('watcher', 'teacher');
  const filter = { event: '*', schema: 'public', table: 'norvo_documents', filter: 'collection_path=eq.schools' };
  const first = [];
  const second = [];
  const a = watcher.client.channel('norvo:schools:1').on('postgres_changes', filter, (c) => first.push(c));
  const b = watcher.client.channel('norvo:schools:2').on('postgres_changes', filter, (c) => second.push(c));
  await Promise.all([S.subscribed(a), S.subscribed(b)]);
  await watcher.client.from('norvo_documents').upsert(doc('schools', 'sch1', { name: 'x' }), { onConflict: 'path' });
  await S.eventually(() => first.length === 1 && second.length === 1, 'both channels');
  await watcher.client.from('norvo_documents').upsert(doc('schools', 'sch2', { name: 'y' }), { onConflict: 'path' });
  await S.eventually(() => first.length === 2 && second.length === 2, 'both channels again');
  assert.deepEqual(first.map((c) => c.new.document_id), ['sch1', 'sch2']);
  assert.deepEqual(second.map((c) => c.new.document_id), ['sch1', 'sch2']);
});
