// The attention summary as state, for the top bar's badges and the panel.
import { useEffect, useState } from 'react';
import { ATTENTION_REFRESH_EVENTS, computeAttentionSummary } from './attention';
import type { AttentionSummary } from './attention';
import { onBackupAttentionChange } from './attention-backup';

export const REFRESH_MS = 60_000;

const EMPTY_SUMMARY: AttentionSummary = {
  items: [],
  byPath: {},
  alertUnreadCount: 0,
  alertBadgeCount: 0,
  alertBadgeTone: 'neutral',
  unreadNotificationCount: 0,
  unreadMessageCount: 0,
};

/** The summary as state: computed after mounting, every 60 s, and on every change event. */
export function useAttention(): AttentionSummary {
  const [summary, setSummary] = useState<AttentionSummary>(EMPTY_SUMMARY);
  useEffect(() => {
    let alive = true;
    const recompute = () => {
      if (!alive) return;
      try {
        setSummary(computeAttentionSummary());
      } catch {
        // the last summary stays
      }
    };
    // A summary over 100,000 sales takes longer than 10 ms, and a save fires
    // several events at once: a burst costs one recompute, at the next frame.
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        recompute();
      });
    };
    recompute();
    const timer = setInterval(recompute, REFRESH_MS);
    for (const name of ATTENTION_REFRESH_EVENTS) window.addEventListener(name, schedule);
    const offBackup = onBackupAttentionChange(schedule);
    return () => {
      alive = false;
      clearInterval(timer);
      if (frame) cancelAnimationFrame(frame);
      for (const name of ATTENTION_REFRESH_EVENTS) window.removeEventListener(name, schedule);
      offBackup();
    };
  }, []);
  return summary;
}
