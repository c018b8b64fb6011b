// The embedded version record and change log (with the last good copy kept
// for when a read fails), the page manifest made from an update result, and
// the change-log entries not yet seen.
import { storageGetJson, storageSet } from '../access/storage';
import { CHANGELOG_CACHE_KEY, VERSION_CACHE_KEY } from './store';
import type { Changelog, ChangelogEntry, DesktopUpdateInfo, PageManifest, VersionManifest } from './types';

async function readOwnAsset(path: string): Promise<unknown> {
  const res = await fetch(`${path}?ts=${Date.now()}`, { cache: 'no-store' });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  return res.json();
}

const isText = (v: unknown): v is string => typeof v === 'string' && v.length > 0;

async function readWithCache<T>(path: string, cacheKey: string, valid: (v: unknown) => v is T): Promise<T | null> {
  try {
    const value = await readOwnAsset(path);
    if (!valid(value)) throw new Error('invalid');
    storageSet(cacheKey, JSON.stringify(value));
    return value;
  } catch {
    const cached = storageGetJson<unknown>(cacheKey);
    return valid(cached) ? cached : null;
  }
}

const isVersionManifest = (v: unknown): v is VersionManifest => !!v && typeof v === 'object' && isText((v as VersionManifest).version);

const isChangelog = (v: unknown): v is Changelog =>
  !!v && typeof v === 'object' && isText((v as Changelog).commit) && !!(v as Changelog).sections && typeof (v as Changelog).sections === 'object';

export const fetchVersionManifest = () => readWithCache('/version.json', VERSION_CACHE_KEY, isVersionManifest);
export const fetchChangelog = () => readWithCache('/changelog.json', CHANGELOG_CACHE_KEY, isChangelog);

export function pageManifestFromResult(info: DesktopUpdateInfo): PageManifest | null {
  if (!info.version) return null;
  const manifest: PageManifest = {
    version: info.version,
    title: info.available ? `Atualização desktop ${info.version}` : `Versão instalada ${info.currentVersion ?? ''}`,
  };
  if (info.date) manifest.date = info.date;
  if (info.body) {
    manifest.items = info.body
      .split(/\r?\n/)
      .map((l) => l.trim())
      .filter((l) => l.length > 0);
  }
  return manifest;
}

/** Its commit, else its build, trimmed; empty for a record made from an update result. */
export function manifestIdentity(manifest: PageManifest | VersionManifest | null | undefined): string {
  if (!manifest) return '';
  return String(manifest.commit ?? '').trim() || String(manifest.build ?? '').trim();
}

export function unreadChangelogSections(
  changelog: Changelog | null | undefined,
  lastSeenHash: string | null | undefined,
): Record<string, ChangelogEntry[]> {
  const out: Record<string, ChangelogEntry[]> = {};
  if (!changelog || !lastSeenHash) return out;
  for (const [name, entries] of Object.entries(changelog.sections ?? {})) {
    const list = Array.isArray(entries) ? entries : [];
    const seen = list.findIndex((e) => e?.hash === lastSeenHash);
    const unread = seen < 0 ? list : list.slice(0, seen);
    if (unread.length > 0) out[name] = unread;
  }
  return out;
}

export const countEntries = (sections: Record<string, ChangelogEntry[]>): number => Object.values(sections).reduce((n, list) => n + list.length, 0);
