// The state of a register page (a list of records with a search and a
// new/edit form in a dialog): the search with its pause, the filtered list
// in pages, the dialog open for a new record or for one being edited, the
// form kept as a draft while it is typed, and the one save at a time.
//
// Used with `RegisterPage.tsx`, which lays it out; a page that lays out its
// own list may use this hook alone. A page that reads its list one page at a
// time from the host's index passes `windowTotal` (every match) and, as
// `source`, the rows of the page shown; it reads the window for `query`,
// `pager.offset` and `pager.itemsPerPage`. `filter` and `toForm` should be module
// functions: `filter` runs again only when `source` or the query change.
//
// Easy to get wrong:
// - the busy flag is a ref as well as state: a fast double click passes a
//   state flag alone;
// - the draft belongs to a new record: editing fills the form from the
//   record, and a save (new or edit) empties the form and drops the draft;
// - `save` shows its own toasts and answers whether it saved; the dialog
//   closes only then, after `afterSave` (the page's reload) has finished, so
//   the list already holds the record when the dialog goes.
import { useMemo, useState, type FormEvent } from 'react';
import { showToast } from './toast';
import { useDebounce } from './useDebounce';
import { useFormDraft } from './useFormDraft';
import { usePagination, useWindowPagination } from './usePagination';
import { useSubmitOnce } from './useSubmitOnce';

interface RegisterOptions<S, T, F extends object> {
  /** Draft key of the form (one per register). */
  formKey: string;
  /** The form is about a person: its draft is kept sealed (see useFormDraft). */
  sealedDraft?: boolean;
  emptyForm: F;
  /** The records as loaded (a list, or an index built once per load). */
  source: S;
  /** The records to show for the trimmed query ('' shows them all). */
  filter: (source: S, query: string) => T[];
  idOf: (item: T) => string;
  toForm: (item: T) => F;
  /** The first problem of the form, shown as an error toast; null to save. */
  validate?: (form: F) => string | null;
  /** Writes the form (editingId null for a new record); true when it saved. */
  save: (form: F, editingId: string | null) => Promise<boolean>;
  /** Runs after a save that worked, before the dialog closes (the reload). */
  afterSave?: () => Promise<void>;
  pageSize?: number;
  searchDelayMs?: number;
  /** Besides the query, what sends the list back to its first page (a status filter read through `source`). */
  resetKeys?: readonly unknown[];
  /** Set when `source` is one page of a window: how many records match. */
  windowTotal?: number;
}

const REGISTER_TEXTS = {
  rascunhoLimpo: 'Rascunho limpo.',
} as const;

export function useRegister<S, T, F extends object>(options: RegisterOptions<S, T, F>) {
  const {
    formKey,
    sealedDraft = false,
    emptyForm,
    source,
    filter,
    idOf,
    toForm,
    validate,
    save,
    afterSave,
    pageSize = 8,
    searchDelayMs = 300,
    resetKeys = [],
    windowTotal,
  } = options;
  const [query, setQuery] = useState('');
  const debouncedQuery = useDebounce(query, searchDelayMs).trim();
  const filtered = useMemo(() => filter(source, debouncedQuery), [filter, source, debouncedQuery]);
  const windowed = windowTotal !== undefined;
  const paging = { itemsPerPage: pageSize, resetKeys: [debouncedQuery, ...resetKeys] };
  // Both hooks run every render (hooks keep their order); the mode picks one.
  const listPager = usePagination(windowed ? [] : filtered, paging);
  const windowPager = useWindowPagination(windowed ? filtered : [], windowTotal ?? 0, paging);
  const pager = windowed ? windowPager : { ...listPager, offset: (listPager.currentPage - 1) * listPager.itemsPerPage };
  /** Every record the query finds (in a window, more than `filtered` holds). */
  const total = windowed ? (windowTotal ?? 0) : filtered.length;

  const [open, setOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const { busy: saving, run } = useSubmitOnce();
  const draft = useFormDraft<F>({ formKey, initialValues: emptyForm, sealed: sealedDraft });
  const { formData, setFormData, clearDraft, hasDraft } = draft;
  const isDirty = Object.values(formData).some((v) => typeof v === 'string' && v.trim() !== '');

  /** Opens the form for a new record; `empty` drops what a draft held. */
  const openNew = (empty = false) => {
    if (empty) setFormData({ ...emptyForm });
    setEditingId(null);
    setOpen(true);
  };
  const openEdit = (item: T) => {
    setFormData(toForm(item));
    setEditingId(idOf(item));
    setOpen(true);
  };
  const close = () => {
    setOpen(false);
    setEditingId(null);
  };
  const discardDraft = () => {
    clearDraft();
    setFormData({ ...emptyForm });
    showToast(REGISTER_TEXTS.rascunhoLimpo, 'success');
  };

  const submit = (e?: FormEvent) => {
    e?.preventDefault();
    return run(async () => {
      const problem = validate?.(formData) ?? null;
      if (problem) {
        showToast(problem, 'error');
        return;
      }
      if (!(await save(formData, editingId))) return;
      await afterSave?.();
      setFormData({ ...emptyForm });
      clearDraft();
      close();
    });
  };

  return {
    query,
    setQuery,
    debouncedQuery,
    filtered,
    total,
    pager,
    open,
    editingId,
    formData,
    setFormData,
    hasDraft,
    isDirty,
    saving,
    openNew,
    openEdit,
    close,
    discardDraft,
    submit,
  };
}

export type Register<T, F extends object> = ReturnType<typeof useRegister<unknown, T, F>>;
