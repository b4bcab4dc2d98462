// SPDX-License-Identifier: MIT
// What the page keeps in the browser's IndexedDB: the nine state slots of each cartridge
// (the desktop's state file, the time it was saved and a picture of its LCD), and the
// last cartridge opened from a file, which comes back on the next visit.
const Database = 'zantivar';
const Version = 2;
const StateStore = 'states';
const CartridgeStore = 'cartridges';

export const SlotCount = 9;

function withStore(name, mode, work) {
  return new Promise((resolve, reject) => {
    const opening = indexedDB.open(Database, Version);
    opening.onupgradeneeded = () => {
      const db = opening.result;
      if (!db.objectStoreNames.contains(StateStore)) db.createObjectStore(StateStore);
      if (!db.objectStoreNames.contains(CartridgeStore)) db.createObjectStore(CartridgeStore);
    };
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const db = opening.result;
      let transaction;
      try {
        transaction = db.transaction(name, mode);
      } catch (error) {
        db.close();
        reject(error);
        return;
      }
      const request = work(transaction.objectStore(name));
      transaction.oncomplete = () => { db.close(); resolve(request.result); };
      transaction.onerror = () => { db.close(); reject(transaction.error); };
      transaction.onabort = () => { db.close(); reject(transaction.error); };
    };
  });
}

// A slot's key: the cartridge's CRC-32 as eight hex digits, a slash, the slot. The page
// kept one state a cartridge under the CRC alone before it had slots: that is slot 1's
// when slot 1 has none of its own.
const slotKey = (crc, slot) => `${crc}/${slot}`;

// { state: Uint8Array, time: milliseconds since 1970, picture: PNG bytes of the LCD }.
export function putSlot(crc, slot, record) {
  return withStore(StateStore, 'readwrite', (store) => store.put(record, slotKey(crc, slot)));
}

// The nine slots of a cartridge, an array of records or nulls.
export async function readSlots(crc) {
  const keys = [...Array.from({ length: SlotCount }, (_, i) => slotKey(crc, i + 1)), crc];
  const values = await withStore(StateStore, 'readonly', (store) => {
    const results = [];
    keys.forEach((key, i) => { store.get(key).onsuccess = (event) => { results[i] = event.target.result; }; });
    return { get result() { return results; } };
  });
  const slots = values.slice(0, SlotCount).map((value) => (value && value.state instanceof Uint8Array ? value : null));
  const legacy = values[SlotCount];
  if (!slots[0] && legacy instanceof Uint8Array) slots[0] = { state: legacy, time: null, picture: null };
  return slots;
}

// The last cartridge opened from a file: { name, bytes }, or null.
export function putLastCartridge(name, bytes) {
  return withStore(CartridgeStore, 'readwrite', (store) => store.put({ name, bytes }, 'last'));
}

export async function readLastCartridge() {
  const value = await withStore(CartridgeStore, 'readonly', (store) => store.get('last'));
  return value && typeof value.name === 'string' && value.bytes instanceof Uint8Array ? value : null;
}
