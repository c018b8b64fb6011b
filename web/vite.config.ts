import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { buildEmojiFont, EMOJI_FONT_FILE, fontCodePoints, sourceEmojiCodePoints } from './emoji-font/emoji-font';

// The build turns into the program's embedded asset table (tools/embed_assets),
// so everything the page loads must be a file of dist/: no CDN, no data the
// program fetches at run time. Product name and version come from the host's
// configuration, so the two can never disagree.
const repoRoot = resolve(import.meta.dirname, '..');
// Only the end-to-end update test builds its two program versions from
// another configuration file (e2e/update); the shipped build reads config/.
const appConfigPath = process.env.KESTROVA_APP_CONFIG || resolve(repoRoot, 'config/app.json');
const appConfig = JSON.parse(readFileSync(appConfigPath, 'utf8')) as {
  productName: string;
  version: string;
  updater: {
    endpoints: string[];
    pubkey: string;
    target?: string;
    timeoutMs?: number;
    platform: string;
    packagePublicKey: JsonWebKey;
  };
};

// Debian's fonts-sora ships OpenType files (no Medium weight); the style
// sheet names them under /fonts/.
const SORA_DIR = '/usr/share/fonts/opentype/sora';
const SORA_FILES = ['Sora-Regular.otf', 'Sora-SemiBold.otf', 'Sora-Bold.otf', 'Sora-ExtraBold.otf'];

const CHANGELOG_LIMIT = 80;
const SECTION_BY_TYPE: Record<string, string> = {
  feat: 'Novidades',
  fix: 'Correções',
  chore: 'Manutenção',
  refactor: 'Manutenção',
  perf: 'Manutenção',
  build: 'Manutenção',
  ci: 'Manutenção',
  docs: 'Manutenção',
  test: 'Manutenção',
  style: 'Manutenção',
  release: 'Novidades',
};
const OTHER_SECTION = 'Outros';

interface ChangelogEntry {
  hash: string;
  date: string;
  type: string;
  text: string;
}

function git(args: string[]): string | null {
  try {
    return execFileSync('git', ['-C', repoRoot, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return null;
  }
}

// "YYYYMMDDHHmmss" in UTC.
function buildStamp(d: Date): string {
  return d.toISOString().replace(/[-:T]/g, '').slice(0, 14);
}

// Conventional prefixes ("fix: …", "feat(vendas): …") pick the section;
// a plain sentence is "other".
export function changelogEntry(hash: string, date: string, subject: string): ChangelogEntry {
  const m = /^([a-zA-Z]+)(?:\([^)]*\))?!?:\s*(.+)$/.exec(subject);
  const type = m ? m[1].toLowerCase() : 'other';
  return { hash, date, type, text: m ? m[2] : subject };
}

function readChangelog(): { commit: string; sections: Record<string, ChangelogEntry[]> } {
  const commit = buildCommit;
  const sections: Record<string, ChangelogEntry[]> = {};
  const log = git(['log', `-n${CHANGELOG_LIMIT}`, '--format=%h%x1f%aI%x1f%s']);
  for (const line of log ? log.split('\n') : []) {
    const [hash, date, subject] = line.split('\x1f');
    if (!hash || !subject) continue;
    const entry = changelogEntry(hash, date, subject);
    const section = SECTION_BY_TYPE[entry.type] ?? OTHER_SECTION;
    (sections[section] ??= []).push(entry);
  }
  return { commit, sections };
}

// One build time and revision for the version record, the change log and the
// constants the page is compiled with (web/updates/version.ts), so the three
// never disagree.
const buildTime = new Date();
const buildCommit = git(['rev-parse', '--short=7', 'HEAD']) ?? 'unknown';

// The updater's values come from the same block the host's context reads
// (config/app.json "updater"), so the page forwards exactly the key and
// endpoints the host was built with, and names the host's platform key.
const updater = appConfig.updater;

export const BUILD_CONSTANTS = {
  __KESTROVA_BUILD__: JSON.stringify({
    base: appConfig.version,
    stamp: buildStamp(buildTime),
    date: buildTime.toISOString(),
    commit: buildCommit,
  }),
  __KESTROVA_UPDATER__: JSON.stringify({
    endpoints: updater.endpoints.join('\n'),
    pubkey: updater.pubkey,
    target: updater.target ?? '',
    timeoutMs: updater.timeoutMs ?? 180000,
    platform: updater.platform,
    packagePublicKey: updater.packagePublicKey,
  }),
};

function buildRecords(): Plugin {
  return {
    name: 'kestrova-build-records',
    apply: 'build',
    generateBundle() {
      const now = buildTime;
      const base = appConfig.version;
      const buildId = buildStamp(now);
      const { commit, sections } = readChangelog();
      const version = {
        name: appConfig.productName,
        version: base,
        build: base,
        buildBase: base,
        buildId,
        generatedAt: now.toISOString(),
        p10n: true,
        commit,
      };
      const changelog = {
        version: `${base}.${buildId}`,
        build: now.toISOString(),
        commit,
        limit: CHANGELOG_LIMIT,
        generated_at: now.toISOString(),
        sections,
      };
      this.emitFile({ type: 'asset', fileName: 'version.json', source: JSON.stringify(version, null, 2) + '\n' });
      this.emitFile({ type: 'asset', fileName: 'changelog.json', source: JSON.stringify(changelog, null, 2) + '\n' });
      for (const file of SORA_FILES) {
        let source: Buffer;
        try {
          source = readFileSync(resolve(SORA_DIR, file));
        } catch {
          this.error(`${file} not found in ${SORA_DIR}: install the Debian package fonts-sora (tools/install-deps.sh)`);
        }
        this.emitFile({ type: 'asset', fileName: `fonts/${file}`, source });
      }
    },
  };
}

// The emoji the sources use, cut out of Debian's colour-emoji font
// (web/emoji-font), so no page depends on the machine's fonts.
function emojiFont(): Plugin {
  return {
    name: 'kestrova-emoji-font',
    apply: 'build',
    generateBundle() {
      const dir = mkdtempSync(join(tmpdir(), 'kestrova-emoji-'));
      try {
        const out = join(dir, 'emoji.ttf');
        buildEmojiFont(fontCodePoints(sourceEmojiCodePoints(import.meta.dirname)), out);
        this.emitFile({ type: 'asset', fileName: EMOJI_FONT_FILE, source: readFileSync(out) });
      } catch (err) {
        this.error(err instanceof Error ? err.message : String(err));
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}

// WebKit paints nothing until the page counts as visually non-empty: a couple
// of hundred characters of text, or the parser having finished. The splash
// has far less text, and a module script in <head> keeps the parser from
// finishing until the whole module graph is fetched and run, so the splash
// would wait for the application. As an async module at the end of <body>
// the entry no longer holds the parser (and #root exists when it runs); the
// style sheet stays in <head>, where it holds the first paint only until it
// is served, so nothing ever paints unstyled. It is asked for first, before
// the module preloads: the program answers its own scheme one request after
// another, and the splash waits for the style sheet, not for the modules.
function entryAfterSplash(): Plugin {
  return {
    name: 'kestrova-entry-after-splash',
    apply: 'build',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const entry = /\s*<script type="module" crossorigin src="([^"]+)"><\/script>/.exec(html);
        if (!entry) return html;
        const moved = `<script type="module" async crossorigin src="${entry[1]}"></script>`;
        let out = html.replace(entry[0], '').replace('</body>', `  ${moved}\n  </body>`);
        const sheet = /\s*<link rel="stylesheet"[^>]*>/.exec(out);
        const firstPreload = /\s*<link rel="modulepreload"/.exec(out);
        if (sheet && firstPreload && firstPreload.index < sheet.index) {
          out = out.replace(sheet[0], '');
          out = out.slice(0, firstPreload.index) + sheet[0] + out.slice(firstPreload.index);
        }
        return out;
      },
    },
  };
}

export default defineConfig({
  root: import.meta.dirname,
  plugins: [react(), buildRecords(), emojiFont(), entryAfterSplash()],
  define: BUILD_CONSTANTS,
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // One style sheet for the whole application: styles added per chunk would
    // need a nonce of their own under the page's policy.
    cssCodeSplit: false,
    target: 'es2022',
    reportCompressedSize: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        // The libraries every page needs form one vendor chunk that the start
        // document preloads beside the entry module.
        codeSplitting: { groups: [{ name: 'vendor', test: /[\\/]node_modules[\\/]/ }] },
        assetFileNames: (asset) => (asset.names.some((n) => n.endsWith('.css')) ? 'assets/style-[hash][extname]' : 'assets/[name]-[hash][extname]'),
      },
    },
  },
});
