// Performance marks of one page load: the boot's "app_start", the render
// mark, "first_frame", the guard's "auth_ready", the login's
// "login_visible"/"login_interactive" and the layout's "private_shell".
// Measures are named by their two marks joined with "→". The long-task ring
// exists only when diagnostics were on at start-up. It sits here, below the
// data store and access, because the route guard marks too. Nothing throws.
import { hasHostBridge } from '../platform';
import { isDiagnosticsEnabled } from './logger';

/** Placed right after the boot asks for the first render; the self-test looks for it. */
export const RENDER_MARK = 'app_render';
export const APP_START_MARK = 'app_start';

const LONG_TASK_CAPACITY = 120;
const SNAPSHOT_LIMIT = 200;

interface PerfLongTask {
  startTime: number;
  duration: number;
  name: string;
}

interface PerfSnapshot {
  capturedAt: string;
  userAgent: string;
  platform: 'desktop' | 'web';
  lowEndMode: boolean;
  marks: Array<{ name: string; startTime: number }>;
  measures: Array<{ name: string; startTime: number; duration: number }>;
  longTasks: PerfLongTask[];
  memory?: Record<string, number>;
}

let inited = false;
const longTasks: PerfLongTask[] = [];
const markedOnce = new Set<string>();

export function initPerfMonitor(): void {
  try {
    if (inited || !isDiagnosticsEnabled()) return;
    if (typeof PerformanceObserver === 'undefined') return;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        longTasks.push({ startTime: entry.startTime, duration: entry.duration, name: entry.name });
        if (longTasks.length > LONG_TASK_CAPACITY) longTasks.splice(0, longTasks.length - LONG_TASK_CAPACITY);
      }
    });
    observer.observe({ entryTypes: ['longtask'] });
    inited = true;
  } catch {
    // An engine without long tasks simply records none.
  }
}

export function markPerfOnce(name: string): void {
  try {
    if (markedOnce.has(name)) return;
    performance.mark(name);
    markedOnce.add(name);
  } catch {
    // Marks are diagnostics only.
  }
}

export function measurePerf(name: string, from: string, to: string): void {
  try {
    performance.measure(name, from, to);
  } catch {
    // A missing mark or an engine without measures: nothing to record.
  }
}

/** Marks `name` once and measures it from "app_start", as "app_start→<name>". */
export function markSinceStart(name: string): void {
  markPerfOnce(name);
  measurePerf(`${APP_START_MARK}→${name}`, APP_START_MARK, name);
}

function readEntries<T>(type: string, pick: (e: PerformanceEntry) => T): T[] {
  try {
    return performance.getEntriesByType(type).slice(-SNAPSHOT_LIMIT).map(pick);
  } catch {
    return [];
  }
}

function readMemory(): Record<string, number> | undefined {
  try {
    const memory = (performance as unknown as { memory?: Record<string, unknown> }).memory;
    if (!memory) return undefined;
    const copy: Record<string, number> = {};
    for (const key of ['jsHeapSizeLimit', 'totalJSHeapSize', 'usedJSHeapSize']) {
      const v = memory[key];
      if (typeof v === 'number') copy[key] = v;
    }
    return copy;
  } catch {
    return undefined;
  }
}

function readLowEnd(): boolean {
  try {
    const v = document.documentElement.getAttribute('data-low-end');
    return v === '1' || v === 'true';
  } catch {
    return false;
  }
}

export function getPerfSnapshot(): PerfSnapshot {
  const snapshot: PerfSnapshot = {
    capturedAt: new Date().toISOString(),
    userAgent: '',
    platform: 'web',
    lowEndMode: readLowEnd(),
    marks: readEntries('mark', (e) => ({ name: e.name, startTime: e.startTime })),
    measures: readEntries('measure', (e) => ({ name: e.name, startTime: e.startTime, duration: e.duration })),
    longTasks: longTasks.slice(),
  };
  try {
    snapshot.userAgent = navigator.userAgent;
  } catch {
    // left blank
  }
  try {
    snapshot.platform = hasHostBridge() ? 'desktop' : 'web';
  } catch {
    // stays "web"
  }
  const memory = readMemory();
  if (memory) snapshot.memory = memory;
  return snapshot;
}
