// What the page keeps must be there when the shop opens the program again.
import { expect, test } from '../harness/fixtures';
import { StartPage } from '../pages/start-page';

test('local storage written before closing is there after a restart', async ({ launch }) => {
  const value = `caixa-aberto-${Date.now()}`;
  const first = await launch();
  await new StartPage(first).waitUntilShown();
  await first.run("localStorage.setItem('kestrova-e2e-restart', arguments[0]);", value);
  expect(await first.quit(), 'the program ends when its window is closed').toBe(true);

  const second = await launch();
  await new StartPage(second).waitUntilShown();
  expect(await second.run("return localStorage.getItem('kestrova-e2e-restart');")).toBe(value);
});
