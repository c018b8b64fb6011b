// The offline package's choose/verify/save cycle. The package code loads on
// first use: most shops update online and never open it.
import { useState } from 'react';
import { errorText } from '../../platform';
import type { VerifiedUpdatePackage } from '../../updates/offline-package';
import { ATUALIZACOES_TEXTS as T } from './atualizacoes-texts';

const loadOfflinePackage = () => import('../../updates/offline-package');

export function useOfflinePackage() {
  const [verified, setVerified] = useState<VerifiedUpdatePackage | null>(null);
  const [packageMessage, setPackageMessage] = useState<string | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [reading, setReading] = useState(false);
  const [saving, setSaving] = useState(false);

  const pickPackage = async () => {
    setPackageMessage(null);
    setSavedPath(null);
    setReading(true);
    try {
      const { pickAndVerifyUpdatePackage } = await loadOfflinePackage();
      const result = await pickAndVerifyUpdatePackage();
      if ('pkg' in result) setVerified(result.pkg);
      else if ('error' in result) {
        setVerified(null);
        setPackageMessage(result.error);
      }
    } catch (err) {
      setVerified(null);
      setPackageMessage(errorText(err, T.openFailed));
    } finally {
      setReading(false);
    }
  };

  const saveInstaller = async () => {
    if (!verified) return;
    setPackageMessage(null);
    setSaving(true);
    try {
      const { saveUpdatePayloadFile } = await loadOfflinePackage();
      const result = await saveUpdatePayloadFile(verified);
      if ('savedPath' in result) setSavedPath(result.savedPath);
      else if ('error' in result) setPackageMessage(result.error);
    } catch (err) {
      setPackageMessage(errorText(err, T.saveFailed));
    } finally {
      setSaving(false);
    }
  };

  return { verified, packageMessage, savedPath, reading, saving, pickPackage, saveInstaller };
}
