// Page scripts the page objects share: typing as React reads it, the toasts
// on screen, and a button clicked by its text. A page object takes these
// rather than writing its own copy.
import type { KestrovaApp } from '../harness/app';

export const TOAST_SELECTOR = '.toast-message';

/**
 * Script: `call(cmd, args)`, the host's door as the page calls it, with the
 * page's session token once it signed in (the host answers the store's
 * files only to a signed-in page).
 */
export const HOST_CALL = `const call = (cmd, a) => {
    const session = window[Symbol.for('kestrova.session')] || sessionStorage.getItem('kestrova:host-session');
    return window.__kestrovaIpc.postMessage(JSON.stringify(session ? { cmd, args: a, session } : { cmd, args: a }));
  };`;

/** Script: the texts of the toasts on screen now. */
export const TOASTS = `return Array.from(document.querySelectorAll('${TOAST_SELECTOR}')).map((e) => e.textContent.replace(/\\u00a0/g, ' ').trim());`;

// Every toast any `watchToasts` collected in this page, for a failure's message.
const SEEN_TOASTS = '__e2eToastsSeen';

/**
 * Script: what the page shows that explains a wait gone wrong: the toasts on
 * screen and those seen since a `watchToasts`, alerts and form error texts,
 * and the fields a form holds invalid (by name, id or placeholder).
 */
export const PAGE_STATE = `const text = (e) => e.textContent.replace(/\\u00a0/g, ' ').trim();
  const visible = (e) => e.getClientRects().length > 0;
  const fields = Array.from(document.querySelectorAll('form :invalid, [aria-invalid="true"]')).filter((e) => e.matches('input, select, textarea') && visible(e));
  return {
    toasts: Array.from(document.querySelectorAll('${TOAST_SELECTOR}')).map(text),
    toastsSeen: window['${SEEN_TOASTS}'] || [],
    alerts: Array.from(document.querySelectorAll('[role="alert"], .form-error, .input-error')).filter(visible).map(text).filter(Boolean).slice(0, 10),
    invalidFields: fields.map((e) => e.name || e.id || e.placeholder || e.tagName.toLowerCase()),
  };`;

/**
 * Script prefix: defines `setField(el, value)`, which sets a field's value
 * through the native setter and fires the event React listens to.
 */
export const SET_FIELD = `const setField = (el, value) => {
    const proto = el.tagName === 'TEXTAREA' ? HTMLTextAreaElement : el.tagName === 'SELECT' ? HTMLSelectElement : HTMLInputElement;
    Object.getOwnPropertyDescriptor(proto.prototype, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  };`;

/** Script: the field the selector finds takes the value. */
export const SET_VALUE = `${SET_FIELD}
  const [selector, value] = arguments;
  const el = document.querySelector(selector);
  if (!el) throw new Error('no field ' + selector);
  setField(el, value);`;

// Clicks the first enabled button whose text is `label` inside `scope` (a selector, or the document).
export const CLICK_BUTTON = `const [label, scope] = arguments;
  const root = scope ? document.querySelector(scope) : document;
  if (!root) return false;
  const b = Array.from(root.querySelectorAll('button')).find((x) => x.textContent.trim() === label && !x.disabled);
  if (!b) return false;
  b.click();
  return true;`;

/**
 * Starts collecting every toast the page shows from now on (a toast may be
 * gone, or replaced by one of the same text, before a poll sees it); the
 * answer reads what was collected.
 */
export async function watchToasts(app: KestrovaApp): Promise<() => Promise<string[]>> {
  const key = `__e2eToasts${Date.now()}`;
  await app.run(
    `const [key, selector, all] = arguments;
     const collect = (into, limit) => new MutationObserver((changes) => {
       for (const c of changes) for (const n of c.addedNodes) {
         if (!(n instanceof Element)) continue;
         const found = n.matches(selector) ? [n] : Array.from(n.querySelectorAll(selector));
         for (const t of found) if (into.length < limit) into.push(t.textContent.replace(/\\u00a0/g, ' ').trim());
       }
     }).observe(document.body, { childList: true, subtree: true });
     collect((window[key] = []), Infinity);
     if (!window[all]) collect((window[all] = []), 50);`,
    key,
    TOAST_SELECTOR,
    SEEN_TOASTS,
  );
  return () => app.run<string[]>('return window[arguments[0]] || [];', key);
}

/** Waits for the button and clicks it. */
export async function clickButton(app: KestrovaApp, label: string, scope = ''): Promise<void> {
  await app.waitFor(() => app.run<boolean>(CLICK_BUTTON, label, scope), { message: `the button "${label}"` });
}

/** Real key presses into the element the selector finds (as a person or a scanner types). */
export async function typeInto(app: KestrovaApp, selector: string, text: string): Promise<void> {
  await app.waitFor(() => app.run<boolean>('return !!document.querySelector(arguments[0]);', selector), { message: selector });
  const found = (await app.client.findElement('css selector', selector)) as Record<string, string>;
  await app.client.elementSendKeys(Object.values(found)[0], text);
}

export const ENTER_KEY = '\uE007';

/**
 * Types the deletion code into the open prompt and confirms. The prompt clears
 * its field when it opens and checks that a code exists first, so the code is
 * typed again until the confirm button takes it.
 */
export async function confirmDeletionCode(app: KestrovaApp, code: string): Promise<void> {
  await app.waitFor(
    () =>
      app.run<boolean>(
        `${SET_FIELD}
         const [code] = arguments;
         const input = document.querySelector('#password-prompt-code');
         if (!input || input.disabled) return false;
         if (input.value !== code) { setField(input, code); return false; }
         const b = Array.from(document.querySelectorAll('.password-prompt-form button')).find((x) => x.textContent.trim() === '🗑️ Confirmar Exclusão');
         if (!b || b.disabled) return false;
         b.click();
         return true;`,
        code,
      ),
    { message: 'the deletion code prompt to take the code' },
  );
}

/** A field found by a CSS selector, or by its label's own text inside `scope`. */
export type FieldSpec = { selector: string; value: string } | { scope: string; label: string; value: string };

/**
 * Fills the fields until every one holds its value on two reads in a row. A
 * form that has just opened can still reset its state once (an effect after
 * its first paint), replacing a value set in that moment; typing again is
 * what a person would do, and confirming before then would be refused.
 */
export async function fillUntilHeld(app: KestrovaApp, fields: FieldSpec[], message: string): Promise<void> {
  let heldBefore = false;
  await app.waitFor(
    async () => {
      const held = await app.run<boolean | null>(
        `${SET_FIELD}
         const [fields] = arguments;
         let held = true;
         for (const f of fields) {
           let el = null;
           if (f.selector) el = document.querySelector(f.selector);
           else {
             const l = Array.from(document.querySelectorAll(f.scope + ' label')).find((x) => x.firstChild && x.firstChild.textContent.trim() === f.label);
             el = l && l.querySelector('select, input, textarea');
           }
           if (!el) return null;
           if (el.value === f.value) continue;
           held = false;
           setField(el, f.value);
         }
         return held;`,
        fields,
      );
      const settled = held === true && heldBefore;
      heldBefore = held === true;
      return settled;
    },
    { intervalMs: 150, message },
  );
}

/** Waits for a toast among those collected; a timeout names what was shown instead. */
export async function waitForToast(
  app: KestrovaApp,
  collected: () => Promise<string[]>,
  text: string,
  message: string,
  timeoutMs = 15000,
): Promise<void> {
  try {
    await app.waitFor(async () => (await collected()).includes(text), { message, timeoutMs });
  } catch (err) {
    const shown = await collected().catch(() => []);
    throw new Error(`${(err as Error).message}; toasts shown: ${JSON.stringify(shown)}`);
  }
}
