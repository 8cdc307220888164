// Change notifications through the official client's realtime channel, as the app subscribes:
// channel "rt-<uid>", every event on contacts and rel_categories filtered by user_id.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { makeClient, newUser, contactRow, PASSWORD, waitFor, sleep } from './helpers.mjs';

function subscribe(client, channelName, filterUserId, events) {
  return new Promise((resolve, reject) => {
    const channel = client.channel(channelName);
    for (const table of ['contacts', 'rel_categories']) {
      channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `user_id=eq.${filterUserId}` },
        (payload) => events.push(payload));
    }
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve(channel);
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
  });
}

test('a change by a second client of the same user arrives as INSERT, UPDATE and DELETE events', async (t) => {
  const owner = await newUser();
  const listener = makeClient();
  await listener.auth.signInWithPassword({ email: owner.email, password: PASSWORD });
  listener.realtime.setAuth((await listener.auth.getSession()).data.session.access_token);
  t.after(async () => { await listener.removeAllChannels(); listener.realtime.disconnect(); });
  const events = [];
  await subscribe(listener, `rt-${owner.user.id}`, owner.user.id, events);

  const row = contactRow(owner.user.id, { name: 'Live', strength: 70 });
  const start = Date.now();
  await owner.client.from('contacts').insert(row);
  await waitFor(() => events.length >= 1, 1000, 'the INSERT event');
  assert.ok(Date.now() - start < 1000);
  const insert = events[0];
  assert.equal(insert.eventType, 'INSERT');
  assert.equal(insert.table, 'contacts');
  assert.equal(insert.new.id, row.id);
  assert.equal(insert.new.strength, 70);

  await owner.client.from('contacts').update({ deleted_at: new Date().toISOString() }).eq('id', row.id);
  await waitFor(() => events.length >= 2, 1000, 'the UPDATE event');
  assert.equal(events[1].eventType, 'UPDATE');
  assert.ok(events[1].new.deleted_at);
  assert.equal(events[1].old.deleted_at, null);

  await owner.client.from('rel_categories').insert({ id: randomUUID(), user_id: owner.user.id, name: 'C', color: '#123456', sort: 1 });
  await waitFor(() => events.length >= 3, 1000, 'the category INSERT event');
  assert.equal(events[2].table, 'rel_categories');

  await owner.client.from('contacts').delete().eq('id', row.id);
  await waitFor(() => events.length >= 4, 1000, 'the DELETE event');
  assert.equal(events[3].eventType, 'DELETE');
  assert.equal(events[3].old.id, row.id);
});

test('nothing crosses users, not even to a channel whose filter names the other user', async (t) => {
  const alice = await newUser();
  const mallory = await newUser();
  alice.client.realtime.setAuth(alice.session.access_token);
  mallory.client.realtime.setAuth(mallory.session.access_token);
  t.after(async () => {
    for (const { client } of [alice, mallory]) { await client.removeAllChannels(); client.realtime.disconnect(); }
  });
  const aliceEvents = [];
  const malloryOwn = [];
  const malloryPrying = [];
  await subscribe(alice.client, `rt-${alice.user.id}`, alice.user.id, aliceEvents);
  await subscribe(mallory.client, `rt-${mallory.user.id}`, mallory.user.id, malloryOwn);
  // A join naming another user's id is accepted but must never deliver that user's rows.
  await subscribe(mallory.client, `rt-${alice.user.id}`, alice.user.id, malloryPrying).catch(() => null);

  await alice.client.from('contacts').insert(contactRow(alice.user.id, { name: 'Private' }));
  await alice.client.from('contacts').upsert([contactRow(alice.user.id), contactRow(alice.user.id)], { onConflict: 'id' });
  await waitFor(() => aliceEvents.length >= 3, 1000, "alice's own events");
  await sleep(700);
  assert.equal(malloryOwn.length, 0);
  assert.equal(malloryPrying.length, 0);

  // Mallory's own change still reaches Mallory: the channel works, it just saw nothing of Alice.
  await mallory.client.from('contacts').insert(contactRow(mallory.user.id));
  await waitFor(() => malloryOwn.length >= 1, 1000, "mallory's own event");
  assert.equal(malloryPrying.length, 0);
  assert.equal(aliceEvents.length, 3);
});
