// Keeps a half-filled form in store-scoped local storage, per form and route,
// so that a closed dialog or a page change loses nothing.
//
// Easy to get wrong: nothing is written before the stored draft has been read
// (the initial values would overwrite it), and data that merely came from
// the read or from a reset is not written back as a draft.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { readScopedJson, removeScopedKey, writeScopedJson } from '../data';

export const FORM_DRAFT_PREFIX = 'kestrova-form-draft:';
export const FORM_DRAFT_DELAY_MS = 300;

export function formDraftKey(formKey: string, routePath: string): string {
  return `${FORM_DRAFT_PREFIX}${formKey}:${routePath}`;
}

export interface FormDraftOptions<T> {
  formKey: string;
  initialValues: T;
  onSave?: (data: T) => void;
  onRestore?: (draft: T) => void;
}

export interface FormDraft<T> {
  formData: T;
  setFormData: (next: Partial<T> | ((prev: T) => T)) => void;
  resetForm: () => void;
  clearDraft: () => void;
  saveDraft: () => void;
  hasDraft: boolean;
}

function readDraft<T>(key: string): T | null {
  const result = readScopedJson<T>(key, null);
  const value = result.success ? result.data : null;
  return value !== null && typeof value === 'object' ? value : null;
}

export function useFormDraft<T extends object>({ formKey, initialValues, onSave, onRestore }: FormDraftOptions<T>): FormDraft<T> {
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

  const cancelTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => {
    cancelTimer();
    const draft = readDraft<T>(key);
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
  }, [key]);

  useEffect(() => {
    if (readyKey.current !== key || formData === baseline.current) return;
    cancelTimer();
    timer.current = setTimeout(() => {
      timer.current = null;
      if (writeScopedJson(key, formData).success) setHasDraft(true);
      callbacks.current.onSave?.(formData);
    }, FORM_DRAFT_DELAY_MS);
    return cancelTimer;
  }, [formData, key]);

  const setFormData = useCallback((next: Partial<T> | ((prev: T) => T)) => {
    setData((prev) => (typeof next === 'function' ? (next as (p: T) => T)(prev) : { ...prev, ...next }));
  }, []);

  const clearDraft = useCallback(() => {
    cancelTimer();
    removeScopedKey(key);
    setHasDraft(false);
  }, [key]);

  const resetForm = useCallback(() => {
    cancelTimer();
    baseline.current = initialRef.current;
    setData(initialRef.current);
    removeScopedKey(key);
    setHasDraft(false);
  }, [key]);

  const saveDraft = useCallback(() => {
    if (readyKey.current !== key) return;
    cancelTimer();
    const data = dataRef.current;
    if (writeScopedJson(key, data).success) setHasDraft(true);
    callbacks.current.onSave?.(data);
  }, [key]);

  return { formData, setFormData, resetForm, clearDraft, saveDraft, hasDraft };
}

export default useFormDraft;
