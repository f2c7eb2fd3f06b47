function test_score_images
% scoreImages replays a template on images: on the training images it
% gives result.imageScore bit for bit and, drawn, result.imageSketches
% exactly, in both score modes and with steps, shift limits and cutoffs
% that make the command search stored maxima again after suppressions. A
% template read back from its file (square-root mode; the demo's test
% reads one in likelihood mode) scores the same.
folder = tempname();
cleanup = onCleanup(@() rmdir(folder, 's'));
images = jitteredShapes(7, [48 48]);
base = {'imageSize', [48 48], 'numOrient', 8, 'verbose', false};
cases = {
  {'numElement', 14}
  {'numElement', 14, 'likelihoodMode', 0, 'threshold', 0.5}
  {'numElement', 20, 'subsampleStep', 2, 'locationShiftLimit', 2, 'inhibitionCutoff', 0.5}
  {'numElement', 20, 'orientShiftLimit', 0, 'locationShiftLimit', 1, 'deformedDrawCount', 6, 'saturation', 2}
  {'numElement', 16, 'likelihoodMode', 0, 'threshold', 0.2, 'inhibitionCutoff', 0.7, 'halfSize', 3}
};
for c = 1:numel(cases)
  result = learnTemplate(images, base{:}, cases{c}{:});
  [score, scored] = scoreImages(result, images);
  assert(isequal(score, result.imageScore), 'case %d: the replayed scores differ by up to %g', c, ...
         max(abs(score - result.imageScore)));
  [~, sketches] = drawScoredImages(result, scored, fullfile(folder, sprintf('scored%d.png', c)), 1);
  assert(isequal(sketches, result.imageSketches), 'case %d: the replayed sketches differ', c);
  if c == 2
    file = fullfile(folder, 'template.json');
    writeTemplate(result, file);
    assert(isequal(scoreImages(readTemplate(file), images), score), 'the template read back scores otherwise');
  end
end

% A new image: one score per image, finite, and its places within the
% shift limits of the elements.
fresh = jitteredShapes(2, [48 48]);
[score, scored] = scoreImages(result, fresh);
e = result.elements;
reach = result.options.locationShiftLimit * result.options.subsampleStep;
assert(numel(score) == 2 && all(isfinite(score)), 'the new images were not scored');
assert(all(all(abs(scored.x - e.x') <= reach & abs(scored.y - e.y') <= reach)), 'an element was found out of its reach');

bad = {42, struct('elements', 1), rmfield(result, 'options')};
for k = 1:numel(bad)
  assertError(@() scoreImages(bad{k}, fresh), 'scoreImages:badResult');
end
end

function images = jitteredShapes(count, imageSize)
% A square outline and a slanted bar, moved a little and drawn with other
% widths in every image, on white with a little noise.
[x, y] = ndgrid(1:imageSize(1), 1:imageSize(2));
images = cell(1, count);
state = rand('state');
rand('state', count);
for i = 1:count
  shift = round(4 * rand(1, 2)) - 2;
  width = 1 + rand();
  box = max(abs(x - 20 - shift(1)), abs(y - 22 - shift(2)));
  bar = abs((x - 30) * cos(0.6) - (y - 30 - shift(2)) * sin(0.6));
  ink = max(abs(box - 10) < width, bar < width & abs(x - 34) < 8);
  images{i} = 1 - 0.8 * ink + 0.05 * rand(imageSize);
end
rand('state', state);
end
