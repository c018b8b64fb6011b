// The outermost error boundary: a render failure anywhere below replaces the
// screen with a fallback offering a reload and a copy of the details. It
// records nothing itself (the window listeners log the same errors).
import { Component } from 'react';
import type { ErrorInfo, ReactNode } from 'react';

export const ERROR_BOUNDARY_TEXTS = {
  icon: '⚠️',
  title: 'Ops! Algo deu errado',
  message: 'Ocorreu um erro inesperado no sistema. Por favor, recarregue a página ou entre em contato com o suporte.',
  reload: '🔄 Recarregar Página',
  copy: '📋 Copiar Detalhes',
  help: 'Se o problema persistir, entre em contato com o suporte técnico e forneça os detalhes do erro.',
  copied: 'Detalhes copiados para a área de transferência!',
  copyFailed: (details: string) => `Erro ao copiar. Detalhes:\n\n${details}`,
  logCaught: '[ErrorBoundary] Erro capturado:',
  logStack: '[ErrorBoundary] Stack:',
  logComponentStack: '[ErrorBoundary] Component Stack:',
} as const;

interface Props {
  children?: ReactNode;
}

interface State {
  hasError: boolean;
  error: Error | null;
  errorInfo: string | null;
}

/** The details text the copy button hands over. */
export function getErrorDetails(error: Error | null, componentStack: string | null, now: Date = new Date()): string {
  const lines = [
    '=== ERRO NO SISTEMA KESTROVA ===',
    '',
    `Data/Hora: ${now.toLocaleString('pt-BR')}`,
    `URL: ${safe(() => window.location.href)}`,
    `User Agent: ${safe(() => navigator.userAgent)}`,
    '',
    '--- Erro ---',
    error?.name || 'Unknown',
    error?.message || 'Sem mensagem',
    '',
    '--- Stack Trace ---',
    error?.stack || 'Sem stack trace',
    '',
  ];
  if (componentStack !== null) lines.push('--- Component Stack ---', componentStack || 'Sem component stack');
  return lines.join('\n');
}

function safe(read: () => string): string {
  try {
    return read();
  } catch {
    return '';
  }
}

export class ErrorBoundary extends Component<Props, State> {
  override state: State = { hasError: false, error: null, errorInfo: null };

  static getDerivedStateFromError(error: Error): Partial<State> {
    return { hasError: true, error };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? '';
    this.setState({ hasError: true, error, errorInfo: componentStack });
    console.error(ERROR_BOUNDARY_TEXTS.logCaught, error);
    console.error(ERROR_BOUNDARY_TEXTS.logStack, error?.stack);
    console.error(ERROR_BOUNDARY_TEXTS.logComponentStack, componentStack);
  }

  private handleReload = (): void => {
    window.location.reload();
  };

  private handleCopyDetails = async (): Promise<void> => {
    const details = getErrorDetails(this.state.error, this.state.errorInfo);
    const clipboard = typeof navigator !== 'undefined' ? navigator.clipboard : undefined;
    if (!clipboard || typeof clipboard.writeText !== 'function') {
      window.alert(ERROR_BOUNDARY_TEXTS.copyFailed(details));
      return;
    }
    try {
      await clipboard.writeText(details);
      window.alert(ERROR_BOUNDARY_TEXTS.copied);
    } catch {
      window.alert(ERROR_BOUNDARY_TEXTS.copyFailed(details));
    }
  };

  override render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    const t = ERROR_BOUNDARY_TEXTS;
    return (
      <div className="error-boundary">
        <div className="error-boundary-container">
          <div className="error-boundary-icon">{t.icon}</div>
          <h1 className="error-boundary-title">{t.title}</h1>
          <p className="error-boundary-message">{t.message}</p>
          <div className="error-boundary-actions">
            <button type="button" className="error-boundary-btn error-boundary-btn-primary" onClick={this.handleReload}>
              {t.reload}
            </button>
            <button type="button" className="error-boundary-btn error-boundary-btn-secondary" onClick={() => void this.handleCopyDetails()}>
              {t.copy}
            </button>
          </div>
          <div className="error-boundary-help">
            <p>{t.help}</p>
          </div>
        </div>
      </div>
    );
  }
}
