// The five numbers: a text field each for the exact value, a slider
// beside it, the arrow keys stepping the last digit. The page does not
// judge a number: the server does, and its words are shown beside the
// field it names.

import { fields, view } from './view.js';

// The sliders' ranges, within the dialogue's bounds: the angle and the
// resistance on a straight scale, the others on a scale of powers of ten.
const sliders = {
  step: { log: true, min: -5, max: Math.log10(0.5), step: 0.01 },
  angle: { log: false, min: 0, max: 90, step: 1 },
  weight: { log: true, min: -2, max: 2, step: 0.01 },
  resistance: { log: false, min: -0.5, max: 0.99, step: 0.01 },
  speed: { log: true, min: -1, max: 3, step: 0.01 },
};

// The slider follows the text where the text is a plain number in its range.
function follow(name) {
  const s = sliders[name];
  const slider = document.getElementById(name + '-slider');
  const value = Number(document.getElementById(name).value);
  if (!Number.isFinite(value) || (s.log && !(value > 0))) return;
  slider.value = String(s.log ? Math.log10(value) : value);
}

function addSlider(name, changed) {
  const s = sliders[name];
  const input = document.getElementById(name);
  const slider = document.createElement('input');
  slider.type = 'range';
  slider.id = name + '-slider';
  slider.className = 'slider';
  Object.assign(slider, { min: s.min, max: s.max, step: s.step });
  slider.setAttribute('aria-label', input.parentElement.firstChild.textContent.trim() + ', slider');
  // Moving it types its value (two significant digits on a scale of powers).
  slider.addEventListener('input', () => {
    const v = s.log ? Math.pow(10, Number(slider.value)) : Number(slider.value);
    input.value = String(s.log ? Number(v.toPrecision(2)) : Number(v.toFixed(2)));
    changed();
  });
  input.insertAdjacentElement('afterend', slider);
}

// ArrowUp and ArrowDown step a typed number by one in its last digit
// (0.01 to 0.02, 45 to 46), keeping its form; a number with an exponent,
// or none, is left as it is.
function stepByArrow(event, changed) {
  if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
  const input = event.target;
  const m = /^([+-]?)(\d*)(?:\.(\d*))?$/.exec(input.value.trim());
  if (!m || (m[2] === '' && !m[3])) return;
  event.preventDefault();
  const decimals = m[3] === undefined ? 0 : m[3].length;
  const units = BigInt((m[1] === '-' ? '-' : '') + (m[2] || '0') + (m[3] || '')) + (event.key === 'ArrowUp' ? 1n : -1n);
  const negative = units < 0n;
  const digits = (negative ? -units : units).toString().padStart(decimals + 1, '0');
  input.value = (negative ? '-' : '') + (decimals === 0 ? digits : digits.slice(0, -decimals) + '.' + digits.slice(-decimals));
  follow(input.id);
  changed();
}

// The fields as the view holds them; `changed` is called at every change.
export function setUpInputs(changed) {
  for (const name of fields) {
    const input = document.getElementById(name);
    input.value = view.job[name];
    addSlider(name, changed);
    follow(name);
    input.addEventListener('input', () => { follow(name); changed(); });
    input.addEventListener('keydown', (event) => stepByArrow(event, changed));
  }
}

// The job as typed.
export function typedJob() {
  const job = {};
  for (const name of fields) job[name] = document.getElementById(name).value.trim();
  return job;
}

// The server's refusal beside the field it names (without the name it
// starts with there); `field` null clears all.
export function showRefusal(field, words) {
  for (const name of fields) {
    const wrong = name === field;
    document.getElementById(name + '-message').textContent = !wrong ? '' : words.startsWith(name + ': ') ? words.slice(name.length + 2) : words;
    document.getElementById(name).classList.toggle('wrong', wrong);
    document.getElementById(name).setAttribute('aria-invalid', String(wrong));
  }
}
