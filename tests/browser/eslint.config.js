// The page's modules and the browser tests, linted by eslint's recommended
// rules and a few that keep the page's code plain.
import js from '@eslint/js';
import globals from 'globals';

// Run from the project's top (run_lint.sh): paths below are from there.
export default [
  { ignores: ['build/**', 'tests/browser/node_modules/**'] },
  { ...js.configs.recommended, files: ['src/explorer/web/**/*.js', 'tests/browser/*.mjs', 'tests/browser/*.js'] },
  {
    files: ['src/explorer/web/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
    rules: {
      'no-var': 'error',
      'prefer-const': 'error',
      eqeqeq: 'error',
      'no-implicit-globals': 'error',
      'no-shadow': 'error',
      'no-unused-vars': ['error', { args: 'after-used' }],
    },
  },
  {
    files: ['tests/browser/*.mjs', 'tests/browser/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
    rules: { 'prefer-const': 'error', eqeqeq: 'error' },
  },
];
