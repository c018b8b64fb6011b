// Entry module of the web application, evaluated by the start document: it
// runs the boot (web/shell/boot.tsx) once per page load.
import { appRouter } from './shell/appRouter';
import { createBootPlan, runBoot } from './shell/boot';
import { loadLoginPage } from './shell/routes';
import './styles/app.css';

// Every start ends at the login: fetch its module while the awaited steps
// talk to the host, instead of after them.
loadLoginPage().catch(() => undefined);

void runBoot(createBootPlan({ console, router: appRouter }), { document, console });
