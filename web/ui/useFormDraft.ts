// Keeps a half-filled form in store-scoped local storage, per form and route,
// so that a closed dialog or a page change loses nothing.
//
// A form about a person (a customer's CPF, phone, address) sets `sealed`: its
// draft is kept as one "enc:v1:" value, as the people collections' snapshots
// are, because local storage sits in the web view's folder as plain files
// (and their write-ahead log keeps a removed value for a while). Without a
// key such a form keeps no draft at all.
//
// Easy to get wrong: nothing is written before the stored draft has been read
// (the initial values would overwrite it), and data that merely came from
// the read or from a reset is not written back as a draft; a sealed write
// finishes later, so one that a clear or a reset overtook is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { decryptAtRest, encryptAtRest, isEncryptedValue, readScopedJson, removeScopedKey, writeScopedJson } from '../data';
import { logger } from '../diagnostics/logger';

const FORM_DRAFT_PREFIX = 'kestrova-form-draft:';
export const FORM_DRAFT_DELAY_MS = 300;

export function formDraftKey(formKey: string, routePath: string): string {
  return `${FORM_DRAFT_PREFIX}${formKey}:${routePath}`;
}

interface FormDraftOptions<T> {
  formKey: string;
  initialValues: T;
  onSave?: (data: T) => void;
  onRestore?: (draft: T) => void;
  sealed?: boolean;
}

interface FormDraft<T> {
  formData: T;
  setFormData: (next: Partial<T> | ((prev: T) => T)) => void;
  resetForm: () => void;
  clearDraft: () => void;
  saveDraft: () => void;
  hasDraft: boolean;
}

function asDraft<T>(value: unknown): T | null {
  return value !== null && typeof value === 'object' ? (value as T) : null;
}

function readDraft<T>(key: string): T | null {
  const result = readScopedJson<T>(key, null);
  return asDraft<T>(result.success ? result.data : null);
}

// A sealed draft, opened; a plain one an older version left is answered once
// and removed (the next change stores it sealed).
async function readSealedDraft<T>(key: string): Promise<T | null> {
  const result = readScopedJson<unknown>(key, null);
  const stored = result.success ? result.data : null;
  if (!isEncryptedValue(stored)) {
    if (stored !== null) removeScopedKey(key);
    return asDraft<T>(stored);
  }
  try {
    const text = await decryptAtRest(stored);
    return isEncryptedValue(text) ? null : asDraft<T>(JSON.parse(text));
  } catch (err) {
    logger.warn(`[Rascunho] rascunho cifrado ilegível em ${key}`, err);
    return null;
  }
}

async function writeSealedDraft(key: string, data: unknown, stillWanted: () => boolean): Promise<boolean> {
  const sealed = await encryptAtRest(JSON.stringify(data));
  if (!stillWanted()) return false;
  if (!isEncryptedValue(sealed)) {
    removeScopedKey(key);
    return false;
  }
  return writeScopedJson(key, sealed).success;
}

export function useFormDraft<T extends object>({ formKey, initialValues, onSave, onRestore, sealed = false }: FormDraftOptions<T>): FormDraft<T> {
  const { pathname } = useLocation();
  const key = formDraftKey(formKey, pathname);
  const initialRef = useRef(initialValues);
  const [formData, setData] = useState<T>(initialValues);
  const [hasDraft, setHasDraft] = useState(false);
  const readyKey = useRef<string | null>(null);
  const baseline = useRef<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const callbacks = useRef({ onSave, onRestore });
  callbacks.current = { onSave, onRestore };
  const dataRef = useRef(formData);
  dataRef.current = formData;
  // bumped by every clear, reset and key change: a sealed write started
  // before one of them is not stored
  const generation = useRef(0);

  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    cancelTimer();
    generation.current += 1;
    readyKey.current = null;
    const restore = (draft: T | null) => {
      if (draft) {
        baseline.current = draft;
        setData(draft);
        setHasDraft(true);
        callbacks.current.onRestore?.(draft);
      } else {
        baseline.current = dataRef.current;
        setHasDraft(false);
      }
      readyKey.current = key;
    };
    if (!sealed) {
      restore(readDraft<T>(key));
      return;
    }
    let current = true;
    void readSealedDraft<T>(key).then((draft) => {
      if (current) restore(draft);
    });
    return () => {
      current = false;
    };
  }, [key, sealed]);

  const store = useCallback(
    (data: T) => {
      if (!sealed) {
        if (writeScopedJson(key, data).success) setHasDraft(true);
        callbacks.current.onSave?.(data);
        return;
      }
      const started = generation.current;
      void writeSealedDraft(key, data, () => generation.current === started).then((written) => {
        if (written) setHasDraft(true);
        if (generation.current === started) callbacks.current.onSave?.(data);
      });
    },
    [key, sealed],
  );

  useEffect(() => {
    if (readyKey.current !== key || formData === baseline.current) return;
    cancelTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      store(formData);
    }, FORM_DRAFT_DELAY_MS);
    return cancelTimer;
  }, [formData, key, store]);

  const setFormData = useCallback((next: Partial<T> | ((prev: T) => T)) => {
    setData((prev) => (typeof next === 'function' ? (next as (p: T) => T)(prev) : { ...prev, ...next }));
  }, []);

  const clearDraft = useCallback(() => {
    cancelTimer();
    generation.current += 1;
    removeScopedKey(key);
    setHasDraft(false);
  }, [key]);

  const resetForm = useCallback(() => {
    cancelTimer();
    generation.current += 1;
    baseline.current = initialRef.current;
    setData(initialRef.current);
    removeScopedKey(key);
    setHasDraft(false);
  }, [key]);

  const saveDraft = useCallback(() => {
    if (readyKey.current !== key) return;
    cancelTimer();
    store(dataRef.current);
  }, [key, store]);

  return { formData, setFormData, resetForm, clearDraft, saveDraft, hasDraft };
}
