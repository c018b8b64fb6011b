// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { sqlCall } from '../test-support/data-faults';
import { hostDouble } from '../test-support/host';

const A = 'aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa';
const B = 'bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb';
const globals = globalThis as Record<string, unknown>;

let changes: unknown[] = [];
const onChange = (e: Event) => changes.push((e as CustomEvent).detail);

beforeEach(() => {
  localStorage.clear();
  delete globals.__KESTROVA_SINGLE_STORE_ID;
  changes = [];
  window.addEventListener('kestrova:store-changed', onChange);
});

afterEach(() => {
  window.removeEventListener('kestrova:store-changed', onChange);
  vi.restoreAllMocks();
});

const deviceCommandCalls = () => hostDouble().calls.filter((c) => c.cmd === 'get_or_create_device_id').length;

describe('start-up alignment of the identifier copies', () => {
  it('the key-value mirrors win over local storage and the change names the old store', async () => {
    const { data } = await freshData();
    data.persistStoreId(A, { force: true });
    await data.kvSet('single_store_id', B);
    changes = [];
    await data.hydrateDesktopIds();
    expect(data.getActiveStoreId()).toBe(B);
    expect(localStorage.getItem('kestrova:singleStoreId')).toBe(B);
    expect(await data.kvGet('store_id')).toBe(B);
    expect(changes).toEqual([{ storeId: B, oldStoreId: A }]);
  });

  it('with no valid mirror, the local copy is written to both mirrors', async () => {
    const { data } = await freshData();
    data.persistStoreId(A, { force: true });
    await data.kvSet('single_store_id', 'lixo');
    await data.hydrateDesktopIds();
    expect([await data.kvGet('single_store_id'), await data.kvGet('store_id')]).toEqual([A, A]);
    expect(data.getActiveStoreId()).toBe(A);
  });

  it('a failed key-value read ends the alignment without inventing a new identifier', async () => {
    const { data, faults } = await freshData();
    data.persistStoreId(A, { force: true });
    await data.openGlobalDatabase();
    changes = [];
    faults.fail(
      (cmd, args) =>
        sqlCall('sql|select', 'SELECT value FROM kv WHERE key = ? LIMIT 1')(cmd, args) && (args.values as unknown[])[0] === 'single_store_id',
      'database disk image is malformed',
    );
    await expect(data.hydrateDesktopIds()).resolves.toBeUndefined();
    expect(data.getActiveStoreId()).toBe(A);
    expect(changes).toEqual([]);
    faults.clear();
    expect(await data.kvGet('store_id')).toBeNull();
  });

  it('copies the device identifier and the print profile across, the key-value copy winning', async () => {
    const { data } = await freshData();
    localStorage.setItem('kestrova-device-id', JSON.stringify('device-local-0000000000'));
    await data.kvSet('device_id', 'device-kv-11111111111111');
    localStorage.setItem('kspdv_print_profile_v1', '{"largura":80}');
    await data.hydrateDesktopIds();
    expect(JSON.parse(localStorage.getItem('kestrova-device-id')!)).toBe('device-kv-11111111111111');
    expect(await data.kvGet('print_profile_v1')).toBe('{"largura":80}');

    localStorage.removeItem('kspdv_print_profile_v1');
    await data.hydrateDesktopIds();
    expect(localStorage.getItem('kspdv_print_profile_v1')).toBe('{"largura":80}');
  });
});

describe('device identifier copies', () => {
  it('only the key-value copy present: local storage is filled without asking the host', async () => {
    const { data } = await freshData();
    await data.kvSet('device_id', ' device-kv-22222222222222 ');
    expect(data.getDeviceId()).toBe('');
    expect(await data.ensureDeviceId()).toBe('device-kv-22222222222222');
    expect(JSON.parse(localStorage.getItem('kestrova-device-id')!)).toBe('device-kv-22222222222222');
    expect(deviceCommandCalls()).toBe(0);
  });

  it('no copy at all: the host makes it and both copies receive it', async () => {
    const { data } = await freshData();
    const made = await data.ensureDeviceId();
    expect(made).toMatch(/^device-[0-9a-f-]{36}$/);
    expect(deviceCommandCalls()).toBe(1);
    await hostDouble().settle();
    await vi.waitFor(async () => expect(await data.kvGet('device_id')).toBe(made));
    expect(await data.ensureDeviceId()).toBe(made);
    expect(data.getDeviceId()).toBe(made);
  });

  it('a failing host command fails the call, and a later call tries again', async () => {
    const { data, faults } = await freshData();
    faults.fail((cmd) => cmd === 'get_or_create_device_id', 'device id unavailable', 1);
    await expect(data.ensureDeviceId()).rejects.toBe('device id unavailable');
    expect(data.getDeviceId()).toBe('');
    expect(await data.ensureDeviceId()).toMatch(/^device-/);
  });
});

describe('client identifier and store prefix', () => {
  it('normalises the client identifier and refuses a blank one', async () => {
    const { data } = await freshData();
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(data.getClientId()).toBe('local');
    expect(data.setClientId('   ')).toBe(false);
    expect(error).toHaveBeenCalledWith('[Tenant] CLIENT_ID não pode ser vazio');
    expect(data.setClientId(' Loja 1 ')).toBe(true);
    expect(localStorage.getItem('kestrova-client-id')).toBe('"loja_1"');
    expect(data.getClientId()).toBe('loja_1');
  });

  it('clearing the tenant removes only the keys of the active store', async () => {
    const { data } = await freshData();
    data.persistStoreId(A, { force: true });
    expect(data.getStoragePrefix()).toBe(`kestrova:${A}:`);
    localStorage.setItem(`kestrova:${A}:sales`, '[]');
    localStorage.setItem(`kestrova:${A}:products:ping`, '1');
    localStorage.setItem(`kestrova:${B}:sales`, '[]');
    expect(data.clearTenantData()).toBe(true);
    expect(localStorage.getItem(`kestrova:${A}:sales`)).toBeNull();
    expect(localStorage.getItem(`kestrova:${A}:products:ping`)).toBeNull();
    expect(localStorage.getItem(`kestrova:${B}:sales`)).toBe('[]');
  });
});
