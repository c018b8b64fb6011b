// The native dialogs the program opens over its window: the save dialog of
// the 80 mm PDF and the untitled save dialog of a file the page saves (the
// full backup ZIP). Titles live here; the keyboard is the only way in
// (xdotool), as it is for a user without a mouse. GTK's print dialog never
// shows under automation (WebKit ignores window.print() then).
import { focus, press, typeText, waitForNewWindowOf, waitForNoWindow, waitForWindow, waitForWindowGone, windowsNamed, windowsOf } from '../harness/xdotool';

export const GTK_DIALOGS = {
  // The host's title for the PDF's save dialog.
  savePdfTitle: 'Escolha onde salvar o comprovante em PDF 80mm',
  // The page's title for the restore's file chooser (the host shows it).
  pickBackupTitle: 'Escolha o arquivo de backup para restaurar',
} as const;

/** The host's file chooser of a restore: the path typed in its location field. */
export class PickBackupDialog {
  /**
   * Waits for the chooser, types `path` in its location field and confirms it.
   * Right after a sign-in, on a loaded machine, the chooser sometimes stays
   * open with nothing taken: shown but not yet drawn, GTK had not read the
   * keys into its location field. As a user would, the path is typed again
   * into the field (ctrl+l selects what it holds) while the chooser is still
   * there, up to `attempts` times, `settleMs` apart; every retry is logged.
   */
  static async answer(path: string, timeoutMs = 30000, attempts = 3, settleMs = 15000): Promise<void> {
    const id = await waitForWindow(GTK_DIALOGS.pickBackupTitle, timeoutMs);
    for (let attempt = 1; ; attempt += 1) {
      try {
        await focus(id);
      } catch (error) {
        // Closed meanwhile: the last Return was taken after all.
        if ((await windowsNamed(GTK_DIALOGS.pickBackupTitle)).length === 0) return;
        throw error;
      }
      // The location field takes a whole path, whatever folder the chooser shows.
      await press('ctrl+l');
      await typeText(path);
      await press('Return');
      try {
        await waitForNoWindow(GTK_DIALOGS.pickBackupTitle, settleMs);
        return;
      } catch (error) {
        if (attempt >= attempts) throw error;
        console.log(`the restore's file chooser was still open ${settleMs} ms after its Return (attempt ${attempt}); typing the path again`);
      }
    }
  }
}

export class SavePdfDialog {
  /** Waits for the dialog, types `path` over the proposed name and confirms it. */
  static async answer(path: string, timeoutMs = 30000): Promise<void> {
    const id = await waitForWindow(GTK_DIALOGS.savePdfTitle, timeoutMs);
    await focus(id);
    // The name field has the keyboard and holds the proposed name, selected
    // or not: replace it all. A full path in the name field chooses the folder too.
    await press('ctrl+a');
    await typeText(path);
    await press('Return');
    await waitForNoWindow(GTK_DIALOGS.savePdfTitle);
  }
}

/**
 * A save dialog the page opens without a title (`saveBlobWithDialog`): found
 * as the program's new window. Take `windowsBefore` before the click that
 * opens it.
 */
export class UntitledSaveDialog {
  static windowsBefore(pid: number): Promise<string[]> {
    return windowsOf(pid);
  }

  /** Waits for the dialog, types `path` over the proposed name and confirms it. */
  static async answer(pid: number, windowsBefore: string[], path: string, timeoutMs = 30000): Promise<void> {
    const id = await waitForNewWindowOf(pid, windowsBefore, timeoutMs);
    await focus(id);
    await press('ctrl+a');
    await typeText(path);
    await press('Return');
    await waitForWindowGone(pid, id);
  }
}
