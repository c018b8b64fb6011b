// The frame of a register page: header with the "new" button, the search
// toolbar, the card grid in pages (or the page's empty state), and the
// new/edit dialog with its draft clearing, cancel and save buttons. The
// page gives its texts, its fields, one card and its empty state; the state
// comes from `useRegister`.
//
// Class names are made from `prefix` (`<prefix>-header-actions`,
// `<prefix>-search`, `<prefix>-toolbar-meta`, `<prefix>-grid`,
// `<prefix>-empty-state`), so a page keeps its own styles and the selectors
// its end-to-end page object uses. The customers page uses it; the products
// and suppliers pages can move onto it without changing what they show:
// their stats or filters go in `above`, a first-load text in `loading`,
// their fields and card as children and `renderItem`, their own filters
// into `filter` (it may read more than the query through `source`). The
// form always keeps a draft, so the suppliers form would gain one.
//
// Easy to get wrong: the save button sits in the dialog's footer, outside
// the form, so it names the form by `formId`; the guards disable (and say
// why) rather than hide the "new" and save buttons.
import { Fragment, type ReactNode } from 'react';
import { Guard } from '../access/Guard';
import { Modal, type ModalSize } from './Modal';
import { PageHeader } from './PageHeader';
import { PageToolbar } from './PageToolbar';
import { Pagination } from './Pagination';
import type { Register } from './useRegister';

export interface RegisterPageTexts {
  kicker?: string;
  title: string;
  subtitle?: string;
  /** The header's button ("Novo cliente"). */
  novo: string;
  buscar: string;
  tituloNovo: string;
  tituloEditar: string;
  /** Asked before a dialog with typed data closes. */
  naoSalvo: string;
  criar: string;
  salvar: string;
  limparRascunho: string;
  cancelar: string;
  semPermissaoCriar: string;
  semPermissaoEditar: string;
  /** The line at the footer's start ("Ctrl+Enter salva"). */
  atalho?: string;
}

interface RegisterPageProps<T, F extends object> {
  register: Register<T, F>;
  prefix: string;
  className: string;
  texts: RegisterPageTexts;
  rights: { create: boolean; edit: boolean };
  formId: string;
  /** The form's fields (inside the form element). */
  children: ReactNode;
  renderItem: (item: T) => ReactNode;
  keyOf: (item: T) => string;
  /** Shown in place of the grid when the filtered list is empty. */
  empty: ReactNode;
  itemLabelPlural: string;
  /** The toolbar's right side (a count). */
  meta?: ReactNode;
  /** Between the header and the toolbar (stats, filters). */
  above?: ReactNode;
  /** While set, shown in place of the list. */
  loading?: ReactNode;
  modalSize?: ModalSize;
}

export function RegisterPage<T, F extends object>(props: RegisterPageProps<T, F>) {
  const { register: r, prefix, texts, rights, formId, keyOf } = props;
  const editing = r.editingId !== null;
  const count = r.total;
  return (
    <div className={props.className}>
      <PageHeader
        kicker={texts.kicker}
        title={texts.title}
        subtitle={texts.subtitle}
        actions={
          <div className={`${prefix}-header-actions`}>
            <Guard allowed={rights.create} mode="disable" reason={texts.semPermissaoCriar}>
              <button type="button" className="btn-primary" onClick={() => r.openNew()}>
                {texts.novo}
              </button>
            </Guard>
          </div>
        }
      />
      {props.above}
      <PageToolbar
        sticky={false}
        left={
          <div className={`search-bar ${prefix}-search`}>
            <input type="text" className="search-input" placeholder={texts.buscar} value={r.query} onChange={(e) => r.setQuery(e.target.value)} />
          </div>
        }
        right={props.meta}
      />

      <Modal
        isOpen={r.open}
        onClose={r.close}
        title={editing ? texts.tituloEditar : texts.tituloNovo}
        size={props.modalSize ?? 'md'}
        isDirty={r.isDirty}
        closeConfirmMessage={texts.naoSalvo}
        footer={
          <>
            {texts.atalho ? <span className="form-shortcut-hint">{texts.atalho}</span> : null}
            {!editing && r.hasDraft && (
              <button type="button" className="btn-secondary" onClick={r.discardDraft}>
                {texts.limparRascunho}
              </button>
            )}
            <button type="button" className="btn-secondary" onClick={r.close}>
              {texts.cancelar}
            </button>
            <Guard
              allowed={editing ? rights.edit : rights.create}
              mode="disable"
              reason={editing ? texts.semPermissaoEditar : texts.semPermissaoCriar}
            >
              <button type="submit" form={formId} className="btn-primary" disabled={r.saving}>
                {editing ? texts.salvar : texts.criar}
              </button>
            </Guard>
          </>
        }
      >
        <form id={formId} className="standard-form" onSubmit={(e) => void r.submit(e)} noValidate>
          {props.children}
        </form>
      </Modal>

      {props.loading ? (
        props.loading
      ) : count === 0 ? (
        props.empty
      ) : (
        <div className={`${prefix}-grid`}>
          {r.pager.paginatedItems.map((item) => (
            <Fragment key={keyOf(item)}>{props.renderItem(item)}</Fragment>
          ))}
        </div>
      )}
      {!props.loading && count > 0 ? <Pagination pager={r.pager} itemLabelPlural={props.itemLabelPlural} /> : null}
    </div>
  );
}
