function test_learn_interrupt
% Ctrl-C during learnTemplate (SIGINT sent to this Octave by a shell started
% in the background) stops the run soon after the signal with
% learnTemplate:interrupted, which a catch receives, and the next run gives
% what it gives undisturbed. On one thread, ten 300 x 300 images with
% elements of half size 30 take about 2.5 s here (the factor maps most of it);
% the signal comes 0.3 s in, while the response maps are made. The images
% are made before the signal is sent: an interrupt of the interpreted code
% would end the whole run.
rand('seed', 5);
images = arrayfun(@(k) rand(300), 1:10, 'UniformOutput', false);
small = cellfun(@(image) image(1:60, 1:60), images, 'UniformOutput', false);
old = getenv('TAVRIN_THREADS');
restore = onCleanup(@() setenv('TAVRIN_THREADS', old));
setenv('TAVRIN_THREADS', '1');
before = learnTemplate(small, 'numElement', 5, 'verbose', false);
delay = 0.3;
system(sprintf('(sleep %g; kill -INT %d) &', delay, getpid()));
started = tic;
try
  learnTemplate(images, 'halfSize', 30, 'numElement', 5, 'verbose', false);
  error('test_learn_interrupt:notInterrupted', 'the run ended before the interrupt');
catch err
  elapsed = toc(started);
end
assert(strcmp(err.identifier, 'learnTemplate:interrupted'), 'got %s: %s', err.identifier, err.message);
assert(elapsed < delay + 1, 'the run stopped %.3f s after the signal', elapsed - delay);
after = learnTemplate(small, 'numElement', 5, 'verbose', false);
assert(isequal(rmfield(after, 'timing'), rmfield(before, 'timing')), 'the run after the interrupt differs');
end
