// Prints reference colour schemes from @material/material-color-utilities as
// JSON, for tests/unit/tst_widgets_color_scheme.cpp to compare our generator against.
//
// Regenerate (the package stays outside the repository):
//   npm install --prefix /tmp/mcu @material/material-color-utilities
//   node scripts/color-reference.mjs /tmp/mcu > tests/fixtures/color_scheme_reference.json
//
// The argument is the folder the package was installed into (default /tmp/mcu).

import { register } from 'node:module';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const prefix = process.argv[2] ?? '/tmp/mcu';
const packageDir = join(prefix, 'node_modules', '@material', 'material-color-utilities');

// Some releases import their own modules without the ".js" extension, which
// Node's ESM loader refuses; retry such relative imports with it.
register('data:text/javascript,' + encodeURIComponent(`
export async function resolve(specifier, context, next) {
  try {
    return await next(specifier, context);
  } catch (error) {
    if (error.code === 'ERR_MODULE_NOT_FOUND' && specifier.startsWith('.') && !specifier.endsWith('.js'))
      return next(specifier + '.js', context);
    throw error;
  }
}`));

const mcu = await import(pathToFileURL(join(packageDir, 'index.js')).href);
const { Hct, SchemeTonalSpot, MaterialDynamicColors, TonalPalette } = mcu;
const version = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8')).version;

const hex = (argb) => '#' + (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');

// Our role name -> the package's dynamic colour.
const roles = {
  primary: 'primary', onPrimary: 'onPrimary', primaryContainer: 'primaryContainer',
  onPrimaryContainer: 'onPrimaryContainer', inversePrimary: 'inversePrimary',
  secondary: 'secondary', onSecondary: 'onSecondary', secondaryContainer: 'secondaryContainer',
  onSecondaryContainer: 'onSecondaryContainer',
  tertiary: 'tertiary', onTertiary: 'onTertiary', tertiaryContainer: 'tertiaryContainer',
  onTertiaryContainer: 'onTertiaryContainer',
  error: 'error', onError: 'onError', errorContainer: 'errorContainer', onErrorContainer: 'onErrorContainer',
  background: 'background', onBackground: 'onBackground', surface: 'surface', onSurface: 'onSurface',
  surfaceVariant: 'surfaceVariant', onSurfaceVariant: 'onSurfaceVariant',
  surfaceDim: 'surfaceDim', surfaceBright: 'surfaceBright',
  surfaceContainerLowest: 'surfaceContainerLowest', surfaceContainerLow: 'surfaceContainerLow',
  surfaceContainer: 'surfaceContainer', surfaceContainerHigh: 'surfaceContainerHigh',
  surfaceContainerHighest: 'surfaceContainerHighest',
  inverseSurface: 'inverseSurface', onInverseSurface: 'inverseOnSurface',
  outline: 'outline', outlineVariant: 'outlineVariant', shadow: 'shadow', scrim: 'scrim',
  surfaceTint: 'surfaceTint',
};

// The application's seed first, then seeds that reach the corners: the
// baseline purple, a red, pure primaries, a yellow (hue-dependent tone 99),
// a cyan, and the achromatic extremes.
const seeds = [
  0xFF3F51B5, 0xFF6750A4, 0xFFB3261E, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000,
  0xFFFFEB3B, 0xFF00BCD4, 0xFF795548, 0xFF000000, 0xFFFFFFFF, 0xFF808080,
];

// The application always asks for standard contrast (0). Other levels make
// the roles' contrast rules move tones, so a few seeds are kept at those too.
const contrastSeeds = [0xFF3F51B5, 0xFF6750A4, 0xFFFFEB3B];
const contrastLevels = [-1.0, -0.5, 0.25, 0.5, 1.0];

const colors = new MaterialDynamicColors();
const schemes = [];
const addScheme = (seed, dark, contrast) => {
  const scheme = new SchemeTonalSpot(Hct.fromInt(seed), dark, contrast);
  const values = {};
  for (const [ours, theirs] of Object.entries(roles))
    values[ours] = hex(colors[theirs]().getArgb(scheme));
  schemes.push({ seed: hex(seed), dark, contrast, roles: values });
};
for (const seed of seeds)
  for (const dark of [false, true])
    addScheme(seed, dark, 0.0);
for (const seed of contrastSeeds)
  for (const contrast of contrastLevels)
    for (const dark of [false, true])
      addScheme(seed, dark, contrast);

// Tonal palettes: the application's primary, a yellow (whose tone 99 is
// special) and a chroma beyond any sRGB colour.
const tones = [0, 4, 6, 10, 12, 17, 20, 22, 24, 30, 40, 49, 50, 60, 70, 80, 87, 90, 92, 94, 95, 96, 98, 99, 100];
const palettes = [[278.7121182595295, 36.0], [110.0, 60.0], [120.0, 200.0], [25.0, 84.0]].map(([hue, chroma]) => {
  const palette = TonalPalette.fromHueAndChroma(hue, chroma);
  return { hue, chroma, tones: Object.fromEntries(tones.map((t) => [String(t), hex(palette.tone(t))])) };
});

// Colours as HCT, and HCT requests solved back to colours; the requests
// include chromas no sRGB colour reaches, where the solver falls back to the
// gamut boundary.
const hct = [0xFF3F51B5, 0xFF6750A4, 0xFFB3261E, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF123456]
  .map((argb) => {
    const h = Hct.fromInt(argb);
    return { argb: hex(argb), hue: h.hue, chroma: h.chroma, tone: h.tone };
  });
const solved = [
  [282.0, 36.0, 40.0], [25.0, 84.0, 40.0], [120.0, 200.0, 50.0], [0.0, 150.0, 10.0],
  [300.0, 100.0, 95.0], [200.0, 60.0, 70.0], [45.0, 0.0, 50.0], [270.0, 16.0, 99.5],
].map(([hue, chroma, tone]) => ({ hue, chroma, tone, argb: hex(Hct.from(hue, chroma, tone).toInt()) }));

process.stdout.write(JSON.stringify({ generator: `@material/material-color-utilities ${version}`, schemes, palettes, hct, solved }, null, 1) + '\n');
