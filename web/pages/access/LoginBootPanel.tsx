// The start-up animation's panel under the login form.
import { LOGIN_BOOT_STEPS, stepMarker, type LoginBootView } from './login-boot';
import { LOGIN_PAGE_TEXTS } from './login-texts';

export function LoginBootPanel({ view }: { view: LoginBootView }) {
  return (
    <div className="login-boot" role="status">
      <div className="login-boot__head">
        <span>{LOGIN_PAGE_TEXTS.loadingTitle}</span>
        <span className="login-boot__percent">{view.percent}%</span>
      </div>
      <div className="login-boot__bar">
        <div className="login-boot__fill" style={{ width: `${view.percent}%` }} />
      </div>
      <ol className="login-boot__steps">
        {LOGIN_BOOT_STEPS.map((step, i) => {
          const marker = stepMarker(i, view);
          return (
            <li key={step} className="login-boot__step" data-marker={marker}>
              <span className="login-boot__line">
                {LOGIN_PAGE_TEXTS.stepPrompt}
                {step}
              </span>
              <span className="login-boot__marker">{marker}</span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
