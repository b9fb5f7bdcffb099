// Feedback a picker notices without looking at the screen: a short tone and a
// vibration (where the device has one) for a save the program stored, another
// for one it refused, a third for one that got no answer and waits on the
// device. A setting of the page, kept in localStorage, turns them off.

const CLAVE_AJUSTE = "deposito.avisos";

// Each kind: its tones (frequency in Hz, length in ms, wave) and vibration pattern.
const AVISOS = {
  guardado: { tonos: [[880, 70, "sine"], [1320, 90, "sine"]], vibracion: [60] },
  rechazado: { tonos: [[220, 320, "square"]], vibracion: [200, 80, 200] },
  espera: { tonos: [[660, 120, "triangle"], [660, 120, "triangle"]], vibracion: [100, 60, 100, 60, 100] },
};

let contexto = null;

export function avisosActivos() {
  return localStorage.getItem(CLAVE_AJUSTE) !== "no";
}

export function activarAvisos(activos) {
  if (activos) {
    localStorage.removeItem(CLAVE_AJUSTE);
  } else {
    localStorage.setItem(CLAVE_AJUSTE, "no");
  }
}

// The audio context is made at the first notice: browsers let it play once the
// person has touched or typed into the page, which a scan does.
function tocar(tonos) {
  const Contexto = window.AudioContext ?? window.webkitAudioContext;
  if (!Contexto) {
    return;
  }
  contexto ??= new Contexto();
  if (contexto.state === "suspended") {
    contexto.resume().catch(() => {});
  }
  let inicio = contexto.currentTime;
  for (const [frecuencia, ms, onda] of tonos) {
    const oscilador = contexto.createOscillator();
    const volumen = contexto.createGain();
    oscilador.type = onda;
    oscilador.frequency.value = frecuencia;
    volumen.gain.setValueAtTime(0.2, inicio);
    volumen.gain.exponentialRampToValueAtTime(0.001, inicio + ms / 1000);
    oscilador.connect(volumen).connect(contexto.destination);
    oscilador.start(inicio);
    oscilador.stop(inicio + ms / 1000);
    inicio += ms / 1000 + 0.03;
  }
}

// Plays the notice of `tipo` ("guardado", "rechazado" or "espera") unless turned off.
// The body tells the last one played and how many (`data-aviso`,
// `data-avisos`), for a person watching the page and for the browser tests.
export function avisar(tipo) {
  if (!avisosActivos()) {
    return;
  }
  const aviso = AVISOS[tipo];
  try {
    tocar(aviso.tonos);
  } catch {
    // No sound on this device: the vibration and the screen still tell.
  }
  // Browsers vibrate only once the person has touched or typed into the page:
  // an answer that comes to a page just opened (a save that waited) only sounds.
  if (typeof navigator.vibrate === "function" && navigator.userActivation?.hasBeenActive !== false) {
    navigator.vibrate(aviso.vibracion);
  }
  document.body.dataset.aviso = tipo;
  document.body.dataset.avisos = String(Number(document.body.dataset.avisos ?? 0) + 1);
}
