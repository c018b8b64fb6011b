// Every text of the updater's state, checks and install, once.
import type { NotInstallableUpdate } from './types';

export const UPDATE_TEXTS = {
  notConfigured: 'Auto-update desktop não configurado neste build.',
  outsideProvider: 'useUpdates must be used within UpdateProvider',
  manifestWithoutVersion: 'latest.json sem versão',
  httpStatus: (status: number) => `HTTP ${status}`,
  nativeTimedOut: (ms: number) => `O updater nativo não respondeu em ${Math.round(ms / 1000)} s (tempo esgotado).`,
  // update-log lines
  latestOffers: (version: string, current: string) => `latest.json online: ${version} disponível para ${current}.`,
  backgroundConfirmed: (version: string) => `Updater nativo confirmou a atualização ${version}.`,
  backgroundNotConfirmed: (version: string) => `Updater nativo não confirmou a atualização em segundo plano; o latest.json oferece ${version}.`,
  backgroundFailed: (message: string) => `Updater nativo não respondeu; o latest.json segue como fonte. ${message}`,
  latestNoUpdate: (server: string, installed: string) => `latest.json online sem update: servidor=${server} instalado=${installed}.`,
  serverWithoutVersion: 'sem versão',
  nativeCheckFailed: (message: string) => `Falha ao verificar updater nativo: ${message}`,
  latestFallbackOffers: (version: string) => `latest.json indica atualização disponível (${version}).`,
  found: (version: string) => `Atualização desktop encontrada (${version}).`,
  versionUnknown: 'versão não informada',
  notConfirmed: (error: string) => `Auto-update desktop não confirmou atualização: ${error}`,
  checkedNoUpdate: 'Auto-update desktop verificado sem nova versão.',
  notInstallable: ({ version, reason }: NotInstallableUpdate) =>
    version ? `Atualização desktop ${version} encontrada, mas não pode ser instalada aqui: ${reason}` : reason,
  continuedWithoutLog: 'Atualização adiada: o sistema segue sem ela até o próximo início ou a próxima verificação confirmada.',
  changelogLoaded: 'Changelog do desktop carregado.',
  markedReadLog: 'Atualizações marcadas como lidas.',
  installStartedLog: 'Instalação de atualização nativa do desktop iniciada com proteção de dados.',
  installFailedLog: (message: string) => `Falha no auto-update desktop: ${message}`,
  // toasts
  markedReadToast: '✅ Atualizações marcadas como lidas.',
  noOnlineUpdate: 'Nenhuma atualização online disponível agora.',
  preparingInstall: 'Preparando backup/checkpoint e instalando atualização assinada. Não feche o app.',
  installFailedFallback: 'Falha ao instalar atualização do desktop.',
  installFailedToast: (message: string) => `${message} Tente novamente pela janela de atualização.`,
} as const;
